// The capabilities files: several files separated by "\n====\n", parsed with the built-in ones
// when the first byte is odd. Patterns that parse are then matched against origins in the input.
#include <string>
#include <vector>

#include "app/command_table.h"
#include "core/capabilities.h"
#include "core/embedded.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vo;
    // The first byte is a switch, not part of any file, so an empty input has nothing to test.
    if (size == 0) return 0;
    bool with_built_in = data[0] & 1;
    std::string_view rest = vo_fuzz::text_of(data + 1, size - 1);

    std::vector<std::string> names;
    std::vector<EmbeddedFile> files;
    if (with_built_in) files = embedded::capability_files();
    std::vector<std::string_view> texts;
    // At most eight user files are taken from the input.
    while (!rest.empty() && texts.size() < 8) {
        auto [text, after] = vo_fuzz::split_once(rest, "\n====\n");
        texts.push_back(text);
        rest = after;
    }
    // Reserving first means push_back never reallocates names, so the strings already handed to
    // files keep their addresses.
    names.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        names.push_back("fuzz-" + std::to_string(i) + ".json");
        files.push_back({names.back(), texts[i]});
    }
    auto parsed = parse_capabilities(files, "morvessin.test", command_names());
    if (!parsed) {
        vo_fuzz::require(!parsed.error().empty(), "an empty error text");
        return 0;
    }
    // The origins cover an exact host, a subdomain, a foreign domain, the bare domain, the custom
    // scheme and an empty string.
    static const char* origins[] = {"https://app.morvessin.test", "https://a.b.morvessin.test", "https://evil.test",
                                    "https://morvessin.test", "vo://localhost", ""};
    for (const auto& capability : *parsed) {
        for (const auto& pattern : capability.remote)
            for (const char* origin : origins) (void)origin_matches_pattern(pattern, origin);
        for (const char* origin : origins) (void)capability_applies(capability, "main", origin);
    }
    // The last file's text is also used as an origin, so arbitrary strings reach the matcher too.
    if (!texts.empty())
        for (const auto& capability : *parsed)
            for (const auto& pattern : capability.remote) (void)origin_matches_pattern(pattern, texts.back());
    return 0;
}
