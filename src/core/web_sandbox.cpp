#include "core/web_sandbox.h"

namespace vo {
namespace {

// Long enough for any message bubblewrap writes, short enough that a chatty wrapper in its
// place cannot flood the log.
constexpr size_t kMaxWhy = 300;

std::string_view trim(std::string_view s) {
    const char* space = " \t\r\n";
    size_t b = s.find_first_not_of(space);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(space) - b + 1);
}

}  // namespace

std::string bubblewrap_failure(std::string_view stderr_text, std::string_view outcome) {
    // The last line is the one that failed; earlier ones are warnings.
    std::string_view last;
    size_t start = 0;
    while (start <= stderr_text.size()) {
        size_t end = stderr_text.find('\n', start);
        if (end == std::string_view::npos) end = stderr_text.size();
        auto line = trim(stderr_text.substr(start, end - start));
        if (!line.empty()) last = line;
        start = end + 1;
    }
    std::string why(last.empty() ? outcome : last);
    if (why.size() > kMaxWhy) why = why.substr(0, kMaxWhy) + "...";
    for (char& c : why)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return why;
}

std::string web_sandbox_off_line(std::string_view why, std::string_view exe) {
    return "trang web chay khong co sandbox: bubblewrap khong tao duoc namespace (" + std::string(why) +
           ") - quan tri may cho phep bang ho so AppArmor co 'userns' cho " + std::string(exe) +
           " (goi .deb cai san /etc/apparmor.d/morvessin) hoac sysctl kernel.apparmor_restrict_unprivileged_userns=0";
}

}  // namespace vo
