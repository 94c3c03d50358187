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
        if (last.may_install)
            last.log_lines.push_back("vua cap nhat len " + marker + " nhung dang chay " + running +
                                     " - lan mo nay khong cap nhat");
        // What cap_nhat_xem would make of it: this start was not updated to the running version.
        remove_update_marker(paths);
        last.may_install = false;
    }
    return last;
}

}  // namespace vo
