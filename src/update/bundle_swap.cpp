/*
 * Makes temporary folders beside a bundle and swaps one in, preferring an exchange of the two
 * names in one step and otherwise using two renames. Each step reports to the test hook, so tests
 * can stop between "exchanged", "moved-aside" and "kept".
 */
#include "update/bundle_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>

#include <cerrno>

#include "core/os_error.h"

namespace vo {

namespace fs = std::filesystem;

SwapTestHooks swap_test_hooks;

void install_step_done(const char* step) {
    if (swap_test_hooks.after_step) swap_test_hooks.after_step(step);
}

Result<fs::path> fresh_folder_beside(const fs::path& folder, const char* role) {
    // For /home/u/app and role "new" the template is /home/u/.app.new-XXXXXX, and mkdtemp replaces
    // the X's inside tmpl's own buffer.
    std::string tmpl = (folder.parent_path() / ("." + folder.filename().string() + "." + role + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) return err(os_error_text(errno));
    return fs::path(tmpl);
}

Status replace_folder(const fs::path& incoming, const fs::path& bundle, const fs::path& aside) {
    bool exchanged = false;
    if (!swap_test_hooks.no_exchange) {
        // EINVAL, ENOSYS and EOPNOTSUPP mean the exchange cannot be done here, so the two renames
        // below take over; any other error leaves the bundle untouched.
        if (::renameat2(AT_FDCWD, incoming.c_str(), AT_FDCWD, bundle.c_str(), RENAME_EXCHANGE) == 0)
            exchanged = true;
        else if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return err("cannot swap the bundles: " + os_error_text(errno));
    }
    if (exchanged) {
        install_step_done("exchanged");
        // Renaming onto an empty folder replaces it. Should this fail, the old bundle simply
        // stays under the incoming name, which the pending state also knows.
        (void)::rename(incoming.c_str(), aside.c_str());
        install_step_done("kept");
        return {};
    }
    // From here until the next rename succeeds, the bundle's path stands empty.
    if (::rename(bundle.c_str(), aside.c_str()) != 0)
        return err("cannot move the old bundle aside: " + os_error_text(errno));
    install_step_done("moved-aside");
    if (::rename(incoming.c_str(), bundle.c_str()) != 0) {
        int e = errno;
        (void)::rename(aside.c_str(), bundle.c_str());
        return err("cannot move the new bundle in place: " + os_error_text(e));
    }
    install_step_done("kept");
    return {};
}

}  // namespace vo
