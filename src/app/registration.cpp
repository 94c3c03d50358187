#include "app/registration.h"

#include <utility>

#include "app/app.h"
#include "core/settings.h"
#include "runner/runner_link.h"

namespace vo {

nlohmann::ordered_json stored_registration(App& app) {
    return nlohmann::ordered_json::parse(compact_settings(load_settings(app.paths)));
}

Status check_registration_field(std::string_view page_key, const std::string& value) {
    if (value.size() <= kMaxRegistrationField) return {};
    return err(std::string(page_key) + " dai qua " + std::to_string(kMaxRegistrationField) + " byte");
}

Status register_machine(App& app, const std::string& node_id, const std::string& token, const std::string& center) {
    // The fields go into the settings that every user reads and into the runner's environment:
    // one oversized value would slow every load and keep the runner from starting at all.
    for (auto [key, value] : {std::pair{"nut", &node_id}, std::pair{"token", &token}, std::pair{"trungTam", &center}})
        if (auto fits = check_registration_field(key, *value); !fits) return fits;
    // A file that cannot be read just now may hold good settings: nothing is stopped or saved.
    auto loaded = load_settings_to_change(app.paths, app.clock);
    if (!loaded) return err(loaded.error());
    ShellSettings s = std::move(*loaded);
    // A runner running with other credentials would go on serving the old node. A first
    // registration (no token stored) has no such runner.
    if (!s.token.empty() && (s.token != token || s.node_id != node_id)) {
        app.runner.stop();
        // The stop marks the runner as ended by the shell; the new one must be watched again.
        app.state.runner_stopped.store(false);
    }
    s.node_id = node_id;
    s.token = token;
    s.center = center;
    if (auto saved = save_settings(app.paths, app.clock, s); !saved) return saved;
    return app.runner.launch();
}

}  // namespace vo
