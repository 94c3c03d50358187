// The macOS bundle description the build generates: read back as a property list, the way
// the system and codesign read it.
#include <cctype>
#include <optional>

#include <nlohmann/json.hpp>

#include "home_fixture.h"

namespace vo::testing {
namespace {

// A small reader for the XML property lists the build writes: dict, array, string, true,
// false and integer. Anything else, or malformed nesting, is an error (a null value).
class PlistReader {
public:
    // The reader keeps the whole text and a cursor that only moves forward, so each reader parses
    // one document once.
    explicit PlistReader(std::string text) : text_(std::move(text)) {}

    // Finds the first "<plist", so any XML declaration or DOCTYPE before it is skipped, and steps
    // past that tag's '>' so attributes such as version are ignored. It then requires exactly one
    // value followed by "</plist>". For example, "" has no "<plist" and gives null at once.
    nlohmann::json document() {
        size_t start = text_.find("<plist");
        if (start == std::string::npos) return nullptr;
        pos_ = text_.find('>', start);
        if (pos_ == std::string::npos) return nullptr;
        ++pos_;
        nlohmann::json value = read_value();
        skip_space();
        if (!take("</plist>")) return nullptr;
        return value;
    }

private:
    // Alternates between skipping whitespace and skipping comments until neither is next. An
    // unterminated comment moves the cursor to the end, so every later match fails.
    void skip_space() {
        for (;;) {
            while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            if (text_.compare(pos_, 4, "<!--") != 0) return;
            size_t end = text_.find("-->", pos_);
            pos_ = end == std::string::npos ? text_.size() : end + 3;
        }
    }
    // Matches literally after skipping space. On a mismatch only the whitespace and comments are
    // consumed, so the caller can try another form at the same place.
    bool take(const std::string& s) {
        skip_space();
        if (text_.compare(pos_, s.size(), s) != 0) return false;
        pos_ += s.size();
        return true;
    }
    // Returns the raw text up to the first closing tag. The jump of tag.size() + 3 covers "<", "/"
    // and ">": for "string", the cursor lands just past the 9-character "</string>". Inner text
    // with '<' or '&' is refused, so nested elements and entities are errors, not decoded.
    std::optional<std::string> element_text(const std::string& tag) {
        if (!take("<" + tag + ">")) return std::nullopt;
        size_t end = text_.find("</" + tag + ">", pos_);
        if (end == std::string::npos) return std::nullopt;
        std::string inner = text_.substr(pos_, end - pos_);
        pos_ = end + tag.size() + 3;
        if (inner.find('<') != std::string::npos || inner.find('&') != std::string::npos) return std::nullopt;
        return inner;
    }
    // Tries each form in turn and uses null as the only error mark. Property lists have no null,
    // so a null child always means failure, and arrays and dicts pass it straight up.
    nlohmann::json read_value() {
        skip_space();
        if (take("<true/>")) return true;
        if (take("<false/>")) return false;
        if (auto s = element_text("string")) return *s;
        if (auto s = element_text("integer")) return std::stoll(*s);
        if (take("<array>")) {
            auto array = nlohmann::json::array();
            while (!take("</array>")) {
                auto v = read_value();
                if (v.is_null()) return nullptr;
                array.push_back(std::move(v));
            }
            return array;
        }
        if (take("<dict>")) {
            auto dict = nlohmann::json::object();
            while (!take("</dict>")) {
                auto key = element_text("key");
                // A dict entry must start with a key, and a repeated key is refused rather than
                // overwriting the first.
                if (!key || dict.contains(*key)) return nullptr;
                auto v = read_value();
                if (v.is_null()) return nullptr;
                dict[*key] = std::move(v);
            }
            return dict;
        }
        return nullptr;
    }

    std::string text_;
    size_t pos_ = 0;
};

// A missing file records a test failure naming the path but does not stop the test; whatever text
// is read is still parsed.
nlohmann::json read_plist(const fs::path& path) {
    EXPECT_TRUE(fs::exists(path)) << path;
    return PlistReader(read_text(path)).document();
}

// Refused in order: no plist tag; a key with no value, where "</dict>" is no value; an unsupported
// date element; a repeated key; an array closed by "</plist>" instead of "</array>".
TEST(MacosBundleData, TheReaderRefusesWhatIsNoPropertyList) {
    for (const char* text : {"", "<plist><dict><key>a</key></dict></plist>", "<plist><dict><key>a</key><date>x</date></dict></plist>",
                             "<plist><dict><key>a</key><true/><key>a</key><true/></dict></plist>",
                             "<plist><array><string>x</string></plist>"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(PlistReader(text).document().is_null());
    }
    // The version attribute and the comment are skipped, and the integer becomes the JSON number
    // 2, not a string.
    EXPECT_EQ(PlistReader("<plist version=\"1.0\"><!-- c --><dict><key>a</key><array><integer>2</integer></array></dict></plist>")
                  .document(),
              nlohmann::json::parse(R"({"a":[2]})"));
}

TEST(MacosBundleData, InfoPlistNamesTheBundleAtThisBuildsVersion) {
    auto info = read_plist(fs::path(VO_BINARY_DIR) / "packaging/macos/Info.plist");
    ASSERT_TRUE(info.is_object()) << info;
    struct Case {
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"CFBundleIdentifier", "io.morvessin.app"},
        {"CFBundleName", "Morvessin"},
        {"CFBundleDisplayName", "Morvessin"},
        {"CFBundleExecutable", "morvessin"},
        {"CFBundleIconFile", "icon.icns"},
        {"CFBundlePackageType", "APPL"},
        {"CFBundleShortVersionString", VO_VERSION},
        {"CFBundleVersion", VO_VERSION},
        {"LSMinimumSystemVersion", "11.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The key's presence is asserted first because indexing a non-const json with a missing
        // key would insert a null and give a less clear failure.
        ASSERT_TRUE(info.contains(c.key));
        EXPECT_EQ(info[c.key], c.value);
    }
    // The architecture list must hold exactly this one entry.
    EXPECT_EQ(info["LSArchitecturePriority"], nlohmann::json::array({"x86_64"}));
    // The deep-link scheme is declared by the bundle itself on macOS.
    ASSERT_TRUE(info["CFBundleURLTypes"].is_array());
    ASSERT_EQ(info["CFBundleURLTypes"].size(), 1u);
    EXPECT_EQ(info["CFBundleURLTypes"][0]["CFBundleURLSchemes"], nlohmann::json::array({"morvessin"}));
}

TEST(MacosBundleData, TheEntitlementsAreExactlyTheThreeTheBundledNodeNeeds) {
    auto entitlements = read_plist(fs::path(VO_BINARY_DIR) / "packaging/macos/entitlements.plist");
    // The whole document is compared, so an extra entitlement, a missing one, or an unreadable
    // file (null) fails the test.
    EXPECT_EQ(entitlements, nlohmann::json::parse(R"({
        "com.apple.security.cs.allow-jit": true,
        "com.apple.security.cs.allow-unsigned-executable-memory": true,
        "com.apple.security.cs.disable-library-validation": true})"));
}

}  // namespace
}  // namespace vo::testing
