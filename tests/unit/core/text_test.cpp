#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace vo {
namespace {

TEST(AsciiLower, LowersAsciiLettersOnly) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"HTTPS", "https"},
        {"Mor.Vessin-IO", "mor.vessin-io"},
        {"0A1b2C@[]`{", "0a1b2c@[]`{"},  // the neighbours of A-Z stay
        {"\xC3\x84Z", "\xC3\x84z"},       // bytes of other letters are kept as they were
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ascii_lower(c.in), c.out) << c.in;
}

TEST(ReplaceAll, ReplacesEveryOccurrenceWithoutSearchingWhatItPutIn) {
    struct Case {
        std::string text, from, to, out;
    };
    const Case cases[] = {
        {"{d}.{d}", "{d}", "x", "x.x"},
        {"aXa", "a", "aa", "aaXaa"},        // the replacement holds what is searched for
        {"{{a}}", "{a}", "", "{}"},
        {"aaa", "aa", "b", "ba"},           // left to right, no overlap
        {"none here", "{d}", "x", "none here"},
        {"text", "", "x", "text"},          // nothing to search for
    };
    for (const auto& c : cases) EXPECT_EQ(replace_all(c.text, c.from, c.to), c.out) << c.text << " " << c.from;
}

}  // namespace
}  // namespace vo
