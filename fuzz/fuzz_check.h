#pragma once
// What the fuzz targets share: an invariant check that stops the run with a message (libFuzzer
// then saves the input), and the input as text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace vo_fuzz {

inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline std::string_view text_of(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut at the first occurrence of `mark`: the part before it and the part after it
// (empty when the mark is absent).
inline std::pair<std::string_view, std::string_view> split_once(std::string_view text, std::string_view mark) {
    size_t at = text.find(mark);
    if (at == std::string_view::npos) return {text, {}};
    return {text.substr(0, at), text.substr(at + mark.size())};
}

}  // namespace vo_fuzz
