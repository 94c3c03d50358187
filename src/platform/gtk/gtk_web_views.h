#pragma once
// The pages in the GTK windows' web views: scripts and events into them, and what their
// navigation hands on.
#include <string>

#include "core/desktop.h"

namespace vo {
struct ShellConfig;
}

namespace vo::gtk {

class GtkWindows;

class GtkWebViews : public virtual DesktopWebViews {
public:
    // windows: where the views and their context are.
    GtkWebViews(DesktopThreads& threads, const ShellConfig& config, GtkWindows& windows);
    GtkWebViews(const GtkWebViews&) = delete;
    GtkWebViews& operator=(const GtkWebViews&) = delete;

    void eval_script(std::string_view label, const std::string& script) override;
    void emit(std::string_view event, const nlohmann::json& payload) override;
    void open_external(const std::string& url) override;
    void trust_dev_host(const std::string& host) override;

private:
    DesktopThreads& threads_;
    const ShellConfig& config_;
    GtkWindows& windows_;
};

}  // namespace vo::gtk
