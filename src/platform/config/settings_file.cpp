/*
 * Checks the values of kestrel.toml against a list of keys handed in by the caller, and writes
 * such values back. parseSettings parses the text, looks up the given keys in turn and lets
 * valueOf turn each node it finds into a number or a text; one bad value gives up the whole
 * result. formatSettings goes the other way, choosing the form of a number by the kind of its key.
 * Both should be given the same keys, since a setting whose key is not in the list is not written.
 */
#include "platform/config/settings_file.h"

#include <toml++/toml.h>

#include <sstream>

#include "platform/config/toml_reading.h"

namespace kestrel {

namespace {

constexpr const char* kHeader =
    "# Kestrel Term's settings, kept from run to run. The command line wins\n"
    "# over them; see KESTREL.DOC for the keys.\n\n";

// The value of `node` for `key`, or nothing with `problem` saying why.
std::optional<SettingValue> valueOf(const SettingKey& key, const toml::node& node,
                                    std::string& problem) {
    switch (key.kind) {
        case SettingKey::Kind::Speed:
            if (const std::optional<Speed> speed = speedFromNode(node, problem)) {
                // The variant has no Speed of its own, so the rate is kept as a plain number;
                // formatSettings tells it from other numbers by the key's kind.
                return speed->bps();
            }
            return std::nullopt;
        case SettingKey::Kind::Number: {
            const auto* number = node.as_integer();
            // The range is tested on the 64-bit value, before the cast below narrows it. With a
            // range of 1 to 10, 4294967297 is refused here, where the cast first would have made
            // it 1.
            if (number == nullptr || number->get() < key.low || number->get() > key.high) {
                problem = key.name + " must be a whole number from " + std::to_string(key.low) +
                          " to " + std::to_string(key.high);
                return std::nullopt;
            }
            return static_cast<int32_t>(number->get());
        }
        // Both kinds need a string, so they share the type check after the switch.
        case SettingKey::Kind::Word:
        case SettingKey::Kind::String:
            break;
    }
    const auto* text = node.as_string();
    if (text == nullptr) {
        problem = key.name + " must be a text";
        return std::nullopt;
    }
    const std::string& value = text->get();
    if (key.kind == SettingKey::Kind::Word) {
        for (const std::string& word : key.words) {
            // The match is exact, including case.
            if (value == word) return value;
        }
        std::string list;
        for (const std::string& word : key.words) {
            list += std::string(list.empty() ? "" : ", ") + "\"" + word + "\"";
        }
        problem = key.name + " must be one of " + list;
        return std::nullopt;
    }
    // Without an `accepts` function any string will do, the empty one included.
    if (key.accepts != nullptr && !key.accepts(value)) {
        problem = "\"" + value + "\" is not " + key.what + " for " + key.name;
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<KeptSettings> parseSettings(const std::string& text, const std::string& source,
                                          const std::vector<SettingKey>& keys, std::string& error) {
    const std::optional<toml::table> root = parseToml(text, source, error);
    if (!root) return std::nullopt;
    KeptSettings settings;
    for (const SettingKey& key : keys) {
        const toml::node* node = root->get(key.name);
        if (node == nullptr) continue;
        std::string problem;
        std::optional<SettingValue> value = valueOf(key, *node, problem);
        if (!value) {
            // valueOf gives only the reason; the position comes from the value's node.
            error = tomlProblem(source, node->source(), problem);
            return std::nullopt;
        }
        settings.emplace(key.name, std::move(*value));
    }
    return settings;
}

std::string formatSettings(const KeptSettings& settings, const std::vector<SettingKey>& keys) {
    toml::table root;
    for (const SettingKey& key : keys) {
        const auto found = settings.find(key.name);
        if (found == settings.end()) continue;
        if (const auto* number = std::get_if<int32_t>(&found->second)) {
            // The number goes back through Speed so that insertSpeed can write full speed as the
            // word. A bare 0 would be refused by speedFromNode at the next read.
            const std::optional<Speed> speed =
                key.kind == SettingKey::Kind::Speed ? Speed::of(*number) : std::nullopt;
            if (speed) {
                insertSpeed(root, *speed, key.name);
            } else {
                root.insert(key.name, int64_t{*number});
            }
        } else {
            root.insert(key.name, std::get<std::string>(found->second));
        }
    }
    std::ostringstream out;
    // toml::table sorts its keys, so the file lists them by name, whatever the order of `keys`.
    out << kHeader << root << "\n";
    return out.str();
}

}  // namespace kestrel
