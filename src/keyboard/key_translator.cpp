#include "keyboard/key_translator.h"

namespace kestrel {

KeyTranslator::KeyTranslator(TerminalState& state) : state_(state) {}
void KeyTranslator::buildKeyTables() {}
int16_t KeyTranslator::translateKey(const Text&) { return 0; }

}  // namespace kestrel
