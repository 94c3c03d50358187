// Process entry: the start-up order and nothing else.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_events.h"
#include "app/command_line.h"
#include "app/command_table.h"
#include "app/runner_reports.h"
#include "app/startup.h"
#include "core/clock.h"
#include "core/migration.h"
#include "core/paths.h"
#include "core/rendering_path.h"
#include "core/shared_state.h"
#include "core/shell_config.h"
#include "core/target.h"
#include "platform/exit_signals.h"
#include "platform/gtk/gtk_desktop.h"
#include "platform/gtk/portal_inhibitor.h"
#include "platform/install_layout.h"
#include "platform/xdg_autostart.h"
#include "platform/xdg_url_scheme.h"
#include "runner/runner_link.h"

int main(int argc, char** argv) {
    using namespace vo;
    // 1. The fixed configuration, checked before anything else runs.
    auto config = load_embedded_config(command_names());
    if (!config) {
        std::fprintf(stderr, "cau hinh vo hong: %s\n", config.error().c_str());
        return 101;
    }
    // --version and --help are answered here, before the display, the data folder or the log
    // are touched: a package tool or a user at a terminal leaves no trace behind.
    std::vector<std::string> args(argv, argv + argc);
    if (auto answer = answer_command_line(args, config->identity)) {
        std::fputs(answer->text.c_str(), stdout);
        std::fflush(stdout);
        return answer->status;
    }
    // Before any thread or child exists: only the shell's own signal thread takes the signals
    // that ask it to end, and WebKit's helpers never see them.
    block_exit_signals();
    // 2. Legacy folders move before anything touches the disk.
    const Target& target = current_target();
    Env env = Env::from_process();
    Paths paths(target, env, config->identity.identifier);
    std::string summary = migrate_legacy_data(paths, config->identity.identifier);
    // WebKit's renderer switches are read from the environment, before GTK starts.
    const RenderingPath rendering = choose_rendering_path("/", env);
    apply_rendering_path(rendering);

    // 3. Shared state and the platform; 4. build; 5. the event loop.
    SharedState state;
    SystemClock clock;
    // Resolved now: an update may replace the file while this process runs.
    const std::string exe = executable_path(target, args);
    const Identity& identity = config->identity;
    gtk::GtkDesktop desktop{*config, target, env, clock, exe};
    RunnerReports runner_reports{desktop};
    RunnerLink runner{*config, target, paths, state, clock, runner_reports};
    // Keep-awake holds the desktop portal's suspend lock beside logind's: GNOME and KDE decide
    // automatic suspend from their session's locks.
    gtk::PortalInhibitor portal_inhibitor{desktop};
    runner.keep_awake().also_hold(portal_inhibitor);
    // The login item outlives this run: it names the install's stable path, not the bundle's
    // insides, which an update replaces.
    XdgAutostart login_item{target.login_items_dir(env), identity.identifier, identity.product_name,
                            stable_launch_path(exe), kLoginArg};
    // Deep links: the desktop learns that this executable opens the product's addresses. The
    // desktop tools that record it are some forty short processes; nothing waits for them, so
    // they run once the first page is up instead of beside WebKit's own start.
    desktop.after_first_page(
        [&] { start_url_scheme_registration(target, env, identity, desktop, clock, exe); });
    App app{*config, target, env, paths, desktop, login_item, runner, state, clock, std::move(args)};
    AppEvents events{app, {std::move(summary), rendering.log_line}};
    auto status = desktop.run(events, app.args);
    if (!status) {
        std::fprintf(stderr, "khong khoi dong duoc app: %s\n", status.error().c_str());
        return 101;
    }
    // Detached worker threads (watchdog, update checks, probes) may still wake while main's
    // locals are torn down; ending here without destructors keeps a clean quit clean.
    std::fflush(nullptr);
    std::_Exit(*status);
}
