#pragma once
// The one owner of a file descriptor: closed exactly once, on every way out, so that no early
// return leaks one and no copy closes it twice.
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vo {

class UniqueFd {
public:
    UniqueFd() = default;
    // Takes fd over; a negative fd (a failed open) owns nothing.
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }

    // Closes the one held, if any, and holds fd instead.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

    // Closes now, for a writer that must know whether the last of its data reached the file:
    // 0, or the errno of the failure. Either way nothing is held afterwards.
    int close() {
        if (fd_ < 0) return 0;
        int rc = ::close(std::exchange(fd_, -1));
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_ = -1;
};

}  // namespace vo
