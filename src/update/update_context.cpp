/*
 * Copies what the updater needs from the configuration, target and paths into one UpdateContext.
 * Only the clock is kept by pointer, so that Clock must outlive the context and any Updater built
 * from it.
 */
#include "update/update_context.h"

#include "core/paths.h"
#include "core/shell_config.h"
#include "core/target.h"
#include "update/pending_update.h"

namespace vo {

UpdateContext update_context(const ShellConfig& config, const Target& target, const Paths& paths, Clock& clock) {
    UpdateContext c;
    c.config = config.updater;
    c.target = target.update_target_name();
    c.platform_keys = target.update_platform_keys();
    c.arch = target.arch_name();
    c.version = config.identity.version;
    c.identifier = config.identity.identifier;
    // A missing executable path is stored as an error rather than failing here, so only the steps
    // that need the bundle report it.
    if (auto exe = target.executable_path())
        c.bundle = BundlePlace{target.bundle_dir(*exe), *exe};
    else
        c.bundle = err("no executable path: " + exe.error());
    c.pending_file = pending_update_path(paths);
    c.trust = TlsTrust{config.dev_build, config.domain, config.dev_cert_pem};
    c.clock = &clock;
    return c;
}

}  // namespace vo
