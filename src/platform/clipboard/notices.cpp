/*
 * Builds notice texts from their arguments and the paste limit; a paste that lost no characters
 * gives an empty string.
 */
#include "platform/clipboard/notices.h"

namespace kestrel {

std::string pasteNotice(int leftOut) {
    if (leftOut <= 0) return "";
    return "Pasted; " + std::to_string(leftOut) +
           (leftOut == 1 ? " character PETSCII lacks was left out"
                         : " characters PETSCII lacks were left out");
}

std::string pasteTooLargeNotice() {
    // Shifting the byte limit back by 20 gives 16.
    return "not pasted: the clipboard holds more than " + std::to_string(kMaxPasteBytes >> 20) +
           " MB";
}

std::string captureMark(const std::string& file) {
    return "capturing to " + file;
}

}  // namespace kestrel
