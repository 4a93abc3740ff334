#include "app/run.h"

#include <ostream>

namespace kestrel {

// Stand-in until the emulated PC lands: reports that nothing can run yet.
int runKestrel(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "kestrel: not ready yet\n";
    return 1;
}

}  // namespace kestrel
