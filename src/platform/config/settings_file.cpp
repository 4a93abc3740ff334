#include "platform/config/settings_file.h"

#include <toml++/toml.h>

#include <initializer_list>
#include <sstream>

#include "platform/config/toml_reading.h"

namespace kestrel {

namespace {

constexpr const char* kHeader =
    "# Kestrel Term's settings, kept from run to run. The command line wins\n"
    "# over them; see KESTREL.DOC for the keys.\n\n";

constexpr std::array<const char*, 4> kComKeys = {"com1", "com2", "com3", "com4"};

class Reader {
  public:
    Reader(const toml::table& root, const std::string& source, std::string& error)
        : root_(root), source_(source), error_(error) {}

    bool ok() const { return ok_; }

    void word(const char* key, std::optional<std::string>& into,
              std::initializer_list<const char*> allowed) {
        const toml::node* node = text(key, into);
        if (node == nullptr || !into) return;
        for (const char* a : allowed) {
            if (*into == a) return;
        }
        std::string list;
        for (const char* a : allowed)
            list += std::string(list.empty() ? "" : ", ") + "\"" + a + "\"";
        fail(*node, std::string(key) + " must be one of " + list);
    }

    const toml::node* text(const char* key, std::optional<std::string>& into) {
        const toml::node* node = root_.get(key);
        if (node == nullptr || !ok_) return nullptr;
        if (!node->is_string()) {
            fail(*node, std::string(key) + " must be a text");
            return nullptr;
        }
        into = node->as_string()->get();
        return node;
    }

    const toml::node* number(const char* key, std::optional<int>& into, int low, int high) {
        const toml::node* node = root_.get(key);
        if (node == nullptr || !ok_) return nullptr;
        if (!node->is_integer() || node->as_integer()->get() < low ||
            node->as_integer()->get() > high) {
            fail(*node, std::string(key) + " must be a whole number from " + std::to_string(low) +
                            " to " + std::to_string(high));
            return nullptr;
        }
        into = static_cast<int>(node->as_integer()->get());
        return node;
    }

    void fail(const toml::node& node, const std::string& what) {
        if (!ok_) return;
        ok_ = false;
        error_ = tomlProblem(source_, node.source(), what);
    }

  private:
    const toml::table& root_;
    const std::string& source_;
    std::string& error_;
    bool ok_ = true;
};

}  // namespace

std::optional<KeptSettings> parseSettings(const std::string& text, const std::string& source,
                                          const std::function<bool(const std::string&)>& validLine,
                                          std::string& error) {
    const std::optional<toml::table> parsed = parseToml(text, source, error);
    if (!parsed) return std::nullopt;
    const toml::table& root = *parsed;
    KeptSettings s;
    Reader read(root, source, error);
    read.number("port", s.port, 1, 4);
    if (const toml::node* node = root.get("speed")) {
        std::string problem;
        if (const std::optional<Speed> speed = speedFromNode(*node, problem)) {
            s.speed_bps = speed->bps();
        } else {
            read.fail(*node, problem);
        }
    }
    read.word("framing", s.framing, {"8N1", "7E1"});
    read.word("charset", s.charset, {"upper", "lower"});
    read.word("duplex", s.duplex, {"full", "half"});
    read.word("frontend", s.frontend, {"auto", "sdl", "tty", "headless"});
    read.number("scale", s.scale, 1, 9);
    read.word("aspect", s.aspect, {"4:3", "1:1"});
    read.number("paste_delay", s.pasteDelay_cs, 0, 999);
    for (std::size_t i = 0; i < kComKeys.size(); ++i) {
        if (const toml::node* node = read.text(kComKeys[i], s.comLines[i])) {
            if (!validLine(*s.comLines[i])) {
                read.fail(*node, "\"" + *s.comLines[i] + "\" is not a line for " + kComKeys[i]);
            }
        }
    }
    read.text("download_folder", s.downloadFolder);
    read.text("upload_folder", s.uploadFolder);
    read.text("last_number", s.lastNumber);
    if (!read.ok()) return std::nullopt;
    return s;
}

std::string formatSettings(const KeptSettings& s) {
    toml::table root;
    const auto put = [&root](const char* key, const auto& value) {
        if (value) root.insert(key, *value);
    };
    put("port", s.port);
    if (const auto speed = s.speed_bps ? Speed::of(*s.speed_bps) : std::nullopt)
        insertSpeed(root, *speed);
    put("framing", s.framing);
    put("charset", s.charset);
    put("duplex", s.duplex);
    put("frontend", s.frontend);
    put("scale", s.scale);
    put("aspect", s.aspect);
    put("paste_delay", s.pasteDelay_cs);
    for (std::size_t i = 0; i < kComKeys.size(); ++i) put(kComKeys[i], s.comLines[i]);
    put("download_folder", s.downloadFolder);
    put("upload_folder", s.uploadFolder);
    put("last_number", s.lastNumber);
    std::ostringstream out;
    out << kHeader << root << "\n";
    return out.str();
}

}  // namespace kestrel
