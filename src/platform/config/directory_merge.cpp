#include "platform/config/directory_merge.h"

#include <optional>
#include <unordered_map>

namespace kestrel {

namespace {

// A board's name with the ASCII letters in lower case: boards whose names
// are equal as equalNoCase compares them have the same key.
Text nameKey(const Text& name) {
    Text key = name;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// Which board of `base` each board of `list` is: first the unchanged
// ones, then the rest by name; none for a board that is new. Only boards
// of one name are compared, so a save of thousands of boards stays quick.
std::vector<std::optional<std::size_t>> matchToBase(const std::vector<BbsEntry>& base,
                                                    const std::vector<BbsEntry>& list) {
    std::unordered_map<Text, std::vector<std::size_t>> baseByName;
    for (std::size_t j = 0; j < base.size(); ++j) baseByName[nameKey(base[j].name)].push_back(j);
    std::vector<std::optional<std::size_t>> from(list.size());
    std::vector<bool> taken(base.size(), false);
    for (const bool exact : {true, false}) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (from[i]) continue;
            const auto named = baseByName.find(nameKey(list[i].name));
            if (named == baseByName.end()) continue;
            for (const std::size_t j : named->second) {
                if (!taken[j] && (!exact || base[j] == list[i])) {
                    from[i] = j;
                    taken[j] = true;
                    break;
                }
            }
        }
    }
    return from;
}

// One board both sides changed: this copy's values where it changed them,
// the other copies' elsewhere.
BbsEntry bothChanged(const BbsEntry& base, const BbsEntry& ours, const BbsEntry& theirs) {
    BbsEntry merged = theirs;
    const auto take = [&](auto key) {
        if (ours.*key != base.*key) merged.*key = ours.*key;
    };
    take(&BbsEntry::name);
    take(&BbsEntry::address);
    take(&BbsEntry::transport);
    take(&BbsEntry::speed);
    take(&BbsEntry::framing);
    take(&BbsEntry::charset);
    take(&BbsEntry::lastCalled);
    return merged;
}

}  // namespace

std::vector<BbsEntry> mergeDirectory(const std::vector<BbsEntry>& base,
                                     const std::vector<BbsEntry>& ours,
                                     const std::vector<BbsEntry>& onDisk) {
    const std::vector<std::optional<std::size_t>> oursFrom = matchToBase(base, ours);
    const std::vector<std::optional<std::size_t>> diskFrom = matchToBase(base, onDisk);
    // What the disk made of each board of `base`: none when it is gone.
    std::vector<std::optional<std::size_t>> onDiskNow(base.size());
    for (std::size_t k = 0; k < onDisk.size(); ++k) {
        if (diskFrom[k]) onDiskNow[*diskFrom[k]] = k;
    }

    std::vector<BbsEntry> merged;
    std::vector<const BbsEntry*> oursAdded;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (!oursFrom[i]) {
            merged.push_back(ours[i]);
            oursAdded.push_back(&ours[i]);
            continue;
        }
        const BbsEntry& was = base[*oursFrom[i]];
        const std::optional<std::size_t> there = onDiskNow[*oursFrom[i]];
        if (ours[i] == was) {
            if (there) merged.push_back(onDisk[*there]);
        } else {
            merged.push_back(there ? bothChanged(was, ours[i], onDisk[*there]) : ours[i]);
        }
    }
    for (std::size_t k = 0; k < onDisk.size(); ++k) {
        if (diskFrom[k]) continue;
        // The same board added on both sides (the same phone book imported
        // twice) is kept once.
        bool same = false;
        for (const BbsEntry*& added : oursAdded) {
            if (added != nullptr && *added == onDisk[k]) {
                added = nullptr;
                same = true;
                break;
            }
        }
        if (!same) merged.push_back(onDisk[k]);
    }
    return merged;
}

}  // namespace kestrel
