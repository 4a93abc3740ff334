#pragma once
// Two copies of the program may change the directory at once. A save
// therefore applies this copy's change, what it made of the list it last
// read or saved, to the list on the disk now, and keeps what other copies
// saved in between:
//   - a board this copy added is added; one it deleted is deleted;
//   - a board it changed or called takes this copy's values for the keys it
//     changed, and the other copies' for the rest;
//   - a board it left alone is taken as the disk has it (changed, called,
//     or gone when another copy deleted it);
//   - boards other copies added follow this copy's, in their order.
// The order is this copy's, so a list sorted on the screen stays so on the
// disk, and boards whose sort keys are equal keep their places.
//
// A board is the same board when it is unchanged, or else when it has the
// same name (as the user reads it, without case). When two copies change
// the same key of a board, the later save wins.

#include <vector>

#include "platform/store.h"

namespace kestrel {

// `base` is the list this copy last read or saved, `ours` the one it saves
// now, `onDisk` what the file holds now.
std::vector<BbsEntry> mergeDirectory(const std::vector<BbsEntry>& base,
                                     const std::vector<BbsEntry>& ours,
                                     const std::vector<BbsEntry>& onDisk);

}  // namespace kestrel
