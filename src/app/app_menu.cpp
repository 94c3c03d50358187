/*
 * Sets the version shown in the About panel. The dat_ban_hien command installs the application
 * menu with the version at once. The test hook waits a few seconds, then installs the menu and
 * opens its first item on the UI thread.
 */
#include "app/app_menu.h"

#include "app/app.h"
#include "core/desktop.h"
#include "core/text.h"

namespace vo {

CommandReply cmd_set_about_version(App& app, const nlohmann::json& args) {
    // The arguments were checked before the handler runs, so ban is a string here; value_or only
    // matters if that check is skipped.
    std::string version = arg(args, "ban").value_or("").get<std::string>();
    if (auto installed = app.desktop.install_app_menu(version); !installed) return CommandReply::fail(installed.error());
    return CommandReply::ok();
}

std::optional<std::string> about_test_version(const App& app) {
    auto v = app.env.get(kAboutTestVar);
    // An unset variable or one that is not valid UTF-8 switches the hook off.
    if (!v || !is_valid_utf8(*v)) return std::nullopt;
    return v;
}

void about_test_hook(App& app, std::string version) {
    app.clock.sleep_for(std::chrono::seconds(kAboutTestDelaySeconds));
    // version is captured by copy, because the posted task can run after this function has
    // returned.
    app.desktop.post([&app, version] {
        (void)app.desktop.install_app_menu(version);
        app.desktop.trigger_first_menu_item();
    });
}

}  // namespace vo
