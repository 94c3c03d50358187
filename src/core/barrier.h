#pragma once
// The exception barrier: every place where GLib calls into the shell's C++ (a bridge call, a
// page request, a signal handler, an idle or timeout callback, posted work) runs its body
// through here, so that a throw becomes a failed command, a failed page load or a line on
// standard error, and never unwinds into C frames or ends the process in std::terminate.
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vo {

// The text of a caught exception: its what() for a std::exception, a fixed text otherwise.
std::string exception_text(const std::exception_ptr& e) noexcept;

// Writes "morvessin: exception in <where>: <text>" to standard error. The shell log's lines are
// fixed, and a terminal or journal is where an unexpected fault should show.
void report_exception(std::string_view where, std::string_view text) noexcept;

// Runs fn. When it throws, the exception is reported and on_error(text) gives the result
// instead (a failed command, a refused page...). on_error must not throw itself.
template <class F, class OnError>
auto barrier(std::string_view where, F&& fn, OnError&& on_error) noexcept -> std::invoke_result_t<F> {
    try {
        return std::forward<F>(fn)();
    } catch (...) {
        std::string text = exception_text(std::current_exception());
        report_exception(where, text);
        return std::forward<OnError>(on_error)(text);
    }
}

// Runs fn, which returns nothing; a throw is only reported.
template <class F>
void barrier(std::string_view where, F&& fn) noexcept {
    barrier(where, std::forward<F>(fn), [](const std::string&) {});
}

}  // namespace vo
