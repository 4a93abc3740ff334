#pragma once
// Runs a script of timed keys and screen dumps against the machine's platform
// clock, from the frontend's pump.

#include <array>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <optional>
#include <vector>

#include "app/script.h"
#include "platform/pc/shown_adapter.h"
#include "platform/types.h"

namespace kestrel {

class Machine;

class ScriptRunner {
  public:
    // `charsetFile` (may be null) tells dumps which set the adapter shows.
    ScriptRunner(std::vector<ScriptStep> steps, const std::array<uint8_t, 4096>* charsetFile,
                 std::ostream& err);

    // Carries out every step that is due. Returns false once the script has
    // ended (all steps done, or an `until` failed).
    bool step(Machine& machine);

    // Host-clock time the current step falls due by time alone (a wait's
    // end, an until's limit or its next look at a changed screen); -1 when
    // it waits for nothing timed.
    int64_t nextDue_us(const Machine& machine) const;

    bool finished() const { return index_ >= steps_.size() || failed_; }
    bool failed() const { return failed_; }

  private:
    bool carryOut(Machine& machine, const ScriptStep& step, int64_t now_us);

    std::vector<ScriptStep> steps_;
    const std::array<uint8_t, 4096>* charsetFile_;
    std::ostream& err_;
    std::size_t index_ = 0;
    std::optional<int64_t> stepStart_us_;
    int64_t lastLook_us_ = 0;
    ShownAdapter looked_;
    std::deque<Text> pendingKeys_;
    bool failed_ = false;
};

}  // namespace kestrel
