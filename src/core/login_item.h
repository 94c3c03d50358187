#pragma once
// Starting the shell at login, as the desktop offers it. The platform implements it (an autostart
// entry on a freedesktop desktop); unit tests use a recording fake.
#include "core/result.h"

namespace vo {

class LoginItem {
public:
    virtual ~LoginItem() = default;

    // Turns starting at login on or off; the error is the facility's text.
    virtual Status set_enabled(bool on) = 0;
    // Whether the shell starts at login.
    virtual Result<bool> enabled() const = 0;
};

}  // namespace vo
