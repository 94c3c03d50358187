#include "core/barrier.h"

#include <cstdio>

namespace vo {

std::string exception_text(const std::exception_ptr& e) noexcept {
    try {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            return x.what();
        } catch (...) {
            return "unknown exception";
        }
    } catch (...) {
        // Copying what() ran out of memory: the fixed text needs none.
        return {};
    }
}

void report_exception(std::string_view where, std::string_view text) noexcept {
    std::fprintf(stderr, "morvessin: exception in %.*s: %.*s\n", static_cast<int>(where.size()), where.data(),
                 static_cast<int>(text.size()), text.data());
}

}  // namespace vo
