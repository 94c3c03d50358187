#pragma once
// What the desktop reports to the application, and the few answers it waits for. The desktop
// layer holds this and nothing more of the application: it shows and does, the application
// decides. Every call comes on the UI thread, and the desktop runs each through a barrier: a
// throw becomes a refusal or a line on standard error, never an unwinding through GLib.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/navigation.h"
#include "core/result.h"
#include "core/web_process_recovery.h"

namespace vo {

// A bridge call's answer, already in the form the page's relay reads ({"value": ...} or
// {"error": "..."}): the desktop hands the text over unchanged and knows nothing of commands.
struct BridgeReply {
    enum class When {
        Now,    // text is the answer
        Later,  // start begins the work that answers
        Never,  // the application restarts: the call stays unanswered
    };
    // Takes the answer of a call that replies later; called once, on the UI thread.
    using Sink = std::function<void(std::string)>;

    When when = When::Now;
    std::string text;
    std::function<void(Sink)> start;
};

// The answer the desktop gives should its own part of a call fail; the application's answers
// carry their own errors.
inline constexpr const char* kBridgeCallFailed = R"({"error":"bridge call failed"})";

class DesktopEvents {
public:
    virtual ~DesktopEvents() = default;

    // The first launch owns the application and its loop runs: the start-up routine. An error
    // ends the process with status 101.
    virtual Status started() = 0;
    // Another launch of the shell handed its arguments over to this one.
    virtual void second_launch() = 0;
    // The desktop opened the running application again (a dock or launcher activating it).
    virtual void reopened() = 0;

    // The main window's close button (or its shortcut); true lets the window close.
    virtual bool close_requested() = 0;
    // The main window is gone.
    virtual void main_window_destroyed() = 0;
    // The application menu's Quit or a signal asks the application to end; true lets it end
    // with status 0.
    virtual bool exit_requested() = 0;
    // The event loop has ended, for a restart the application asked for or for good; the last
    // chance to act before the process ends.
    virtual void loop_ended(bool for_restart) = 0;

    // A tray menu item with this identifier was clicked.
    virtual void tray_item_clicked(std::string_view id) = 0;
    // A tray host appeared (present) or went away (a panel that restarts or crashes).
    virtual void tray_host_changed(bool present) = 0;
    // The user clicked one of the shell's notifications; the notification service sent this
    // activation token with the click (empty: none).
    virtual void notification_clicked(const std::string& activation_token) = 0;

    // A page's message through the bridge of the window with this label, judged on the address
    // of the document that window last committed. The reply goes back to the page unchanged.
    virtual BridgeReply bridge_message(std::string_view window, const std::string& document_address,
                                        std::string_view message) = 0;

    // The main window's page would go to an address (a link, a redirect, a script).
    virtual Verdict navigation_requested(std::string_view address, bool user_gesture) = 0;
    // A page of the main window asks for a new window on an address.
    virtual Verdict new_window_requested(std::string_view address) = 0;

    // Where a download of the main window is saved.
    virtual std::filesystem::path download_folder() = 0;
    // A download of the main window ended, saved as file (nothing when it never got a name).
    virtual void download_finished(const std::optional<std::string>& file, bool ok) = 0;

    // The web process behind a window's page ended and the window was recovered as told.
    virtual void web_process_ended(std::string_view window, WebProcessRecovery recovered) = 0;
    // Pages run without WebKit's sandbox: bubblewrap could not make its namespaces, for this reason.
    virtual void web_sandbox_unavailable(std::string_view why) = 0;
};

}  // namespace vo
