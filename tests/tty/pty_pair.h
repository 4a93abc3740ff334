#pragma once
// A pseudo-terminal for tests: the frontend gets the slave side as its
// terminal, the test types into and reads from the master side.

#include <string>

namespace kestrel::test {

class PtyPair {
  public:
    PtyPair(int cols, int rows);
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master() const { return master_; }
    int slave() const { return slave_; }
    bool ok() const { return master_ >= 0 && slave_ >= 0; }

    // Everything the terminal side wrote so far (waits briefly for the
    // last bytes in flight).
    std::string drain();
    // Bytes as typed on the terminal's keyboard.
    void type(const std::string& bytes);
    void resize(int cols, int rows);

  private:
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace kestrel::test
