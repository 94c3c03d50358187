#include "core/registration.h"

#include "core/app.h"
#include "core/settings.h"
#include "runner/runner_api.h"

namespace vo {

nlohmann::ordered_json stored_registration(App& app) {
    return nlohmann::ordered_json::parse(compact_settings(load_settings(app.paths)));
}

Status register_machine(App& app, const std::string& nut, const std::string& token, const std::string& trung_tam) {
    ShellSettings s = load_settings(app.paths);
    // A runner running with other credentials would go on serving the old node. A first
    // registration (no token stored) has no such runner.
    if (!s.token.empty() && (s.token != token || s.nut != nut)) {
        stop_runner(app);
        // The stop marks the runner as ended by the shell; the new one must be watched again.
        app.state.runner_stopped.store(false);
    }
    s.nut = nut;
    s.token = token;
    s.trung_tam = trung_tam;
    if (auto saved = save_settings(app.paths, s); !saved) return saved;
    return launch_runner(app);
}

}  // namespace vo
