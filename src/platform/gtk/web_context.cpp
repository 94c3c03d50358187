#include "platform/gtk/web_context.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/domains.h"
#include "core/private_files.h"
#include "core/shell_config.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/page_scheme.h"

namespace vo::gtk {
namespace {

// A folder only this user may enter: website data and caches hold the center's login. One made
// by an earlier version with the default mode is closed too.
bool ensure_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return false;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    return !ec;
}

// The file-creation mask for one stretch of code, given back on the way out.
class PrivateFileMask {
public:
    PrivateFileMask() : before_(::umask(077)) {}
    ~PrivateFileMask() { ::umask(before_); }
    PrivateFileMask(const PrivateFileMask&) = delete;
    PrivateFileMask& operator=(const PrivateFileMask&) = delete;

private:
    mode_t before_;
};

}  // namespace

bool give_web_processes_own_cache(const std::filesystem::path& dir) {
    if (!ensure_private_dir(dir)) return false;
    const char* before = g_getenv("XDG_CACHE_HOME");
    std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    g_setenv("XDG_CACHE_HOME", dir.c_str(), TRUE);
    // GLib reads the variable once, on the first question, and keeps the answer.
    const bool pinned = dir == g_get_user_cache_dir();
    if (saved)
        g_setenv("XDG_CACHE_HOME", saved->c_str(), TRUE);
    else
        g_unsetenv("XDG_CACHE_HOME");
    return pinned;
}

WebKitWebContext* create_web_context(const ShellConfig& config, const std::optional<std::filesystem::path>& data,
                                     const std::optional<std::filesystem::path>& cache, bool sandbox) {
    // Files an earlier version left readable to others (the cookies, cache records) are closed.
    for (const auto& dir : {data, cache})
        if (dir) (void)keep_tree_private(*dir);
    // WebKit's network process writes the cookies, the caches and the rest of the website data,
    // with the modes its file-creation mask leaves. It is started below, when the cookie storage
    // is set, and keeps the mask it started with: 077 makes its files 0600 and its folders 0700.
    // The mask is the whole process's for this stretch, which runs before the shell starts any
    // worker thread; whatever else were made meanwhile would only come out more private.
    PrivateFileMask private_files;
    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data ? data->c_str() : nullptr, "base-cache-directory",
        cache ? cache->c_str() : nullptr, nullptr));
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager.get());
    if (data) {
        // WebKitGTK keeps cookies in memory only unless given a file; the center's login lives
        // in them, so they stay with the rest of the website data.
        ensure_private_dir(*data);
        webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                                     (*data / "cookies.sqlite").c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    // Web processes run in WebKit's bubblewrap sandbox: a page that breaks its web process
    // finds no home folder, no session bus and no other process. Only the view's own data and
    // cache are mounted in; they must exist before the first web process starts. Where
    // bubblewrap cannot make its namespaces, WebKit would end the page before any window shows.
    webkit_web_context_set_sandbox_enabled(context, sandbox ? TRUE : FALSE);
    for (const auto& dir : {data, cache}) {
        if (dir && ensure_private_dir(*dir)) webkit_web_context_add_path_to_sandbox(context, dir->c_str(), FALSE);
    }
    register_page_scheme(context);
    if (config.dev_build) {
        trust_dev_host(context, config, "app." + config.domain);
        trust_dev_host(context, config, config.domain);
    }
    return context;
}

void trust_dev_host(WebKitWebContext* context, const ShellConfig& config, const std::string& host) {
    if (!config.dev_build || !host_on_domain(host, config.domain)) return;
    GErrorPtr e;
    GObjectPtr<GTlsCertificate> cert(g_tls_certificate_new_from_pem(config.dev_cert_pem.c_str(), -1, e.out()));
    if (!cert) return;
    webkit_web_context_allow_tls_certificate_for_host(context, cert.get(), host.c_str());
}

}  // namespace vo::gtk
