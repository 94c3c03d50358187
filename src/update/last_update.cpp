#include "update/last_update.h"

#include "core/text.h"
#include "update/pending_update.h"
#include "update/update_marker.h"

namespace vo {

LastUpdate settle_last_update(const Paths& paths, const std::string& running) {
    LastUpdate last;
    auto settled = settle_pending_update(pending_update_path(paths), running);
    if (!settled.note.empty()) last.log_lines.push_back(settled.note);
    last.may_install = settled.what != Settled::Mismatch;
    std::string marker = trim_unicode(read_update_marker(paths).value_or(""));
    if (!marker.empty() && marker != running) {
        // What cap_nhat_xem would make of it: this start was not updated to the running version.
        // The marker alone proves no update loop (one left by an install cut short, or by a
        // version the user put back, names another version for good): the pending state above
        // is what records an install, so this start still checks.
        remove_update_marker(paths);
        if (last.may_install)
            last.log_lines.push_back("vua-cap-nhat.txt ghi ban " + marker + " nhung dang chay " + running +
                                     " - bo tep nay, van kiem tra cap nhat");
    }
    return last;
}

}  // namespace vo
