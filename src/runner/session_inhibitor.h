#pragma once
// A keep-awake lock held through the desktop session rather than by a child process. GNOME's
// and KDE's power managers decide automatic suspend from their session's own inhibitors and may
// put the machine to sleep under a lock that only logind knows.
#include <string>

namespace vo {

class SessionInhibitor {
public:
    virtual ~SessionInhibitor() = default;
    // Asks the session to keep the machine from suspending, for this reason. Called from a
    // worker thread: returns at once, whatever the session does with the request, and a session
    // that cannot hold the lock is not reported.
    virtual void hold(const std::string& reason) = 0;
    // Gives back what hold took, or what it is still waiting for; nothing held, nothing done.
    // Any thread, at once.
    virtual void release() = 0;
};

}  // namespace vo
