#pragma once
// The application's side of the desktop's reports: each one handed to the handler that decides
// it, with what those handlers need.
#include <string>
#include <vector>

#include "app/desktop_events.h"
#include "core/navigation.h"

namespace vo {

struct App;

class AppEvents final : public DesktopEvents {
public:
    // start_notes: what was decided before the desktop started (the move of legacy folders,
    // the rendering path), logged once the start-up runs; empty ones tell nothing.
    AppEvents(App& app, std::vector<std::string> start_notes);

    Status started() override;
    void second_launch() override;
    void reopened() override;
    bool close_requested() override;
    void main_window_destroyed() override;
    bool exit_requested() override;
    void loop_ended(bool for_restart) override;
    void tray_item_clicked(std::string_view id) override;
    void tray_host_changed(bool present) override;
    void notification_clicked(const std::string& activation_token) override;
    BridgeReply bridge_message(std::string_view window, const std::string& document_address,
                                std::string_view message) override;
    Verdict navigation_requested(std::string_view address, bool user_gesture) override;
    Verdict new_window_requested(std::string_view address) override;
    std::filesystem::path download_folder() override;
    void download_finished(const std::optional<std::string>& file, bool ok) override;
    void web_process_ended(std::string_view window, WebProcessRecovery recovered) override;
    void web_sandbox_unavailable(std::string_view why) override;

private:
    // Starts this executable again with this process's arguments.
    void start_new_instance();

    App& app_;
    std::vector<std::string> start_notes_;
    // Resolved now: an update replaces the file, and the new instance starts from this path.
    std::string executable_;
    NavigationRules rules_;
};

}  // namespace vo
