/*
 * Builds the fixed list of variables the runner is started with, from the settings, the shell
 * configuration, the data directory and the shell key.
 */
#include "runner/runner_env.h"

#include "core/settings.h"
#include "core/shell_config.h"

namespace vo {

std::string runner_center_url(const std::string& center, const std::string& default_origin) {
    if (center.empty()) return default_origin;
    // Strips every trailing slash, so "abc//" becomes "abc"; a value made only of slashes becomes
    // empty rather than the default origin.
    size_t end = center.find_last_not_of('/');
    return end == std::string::npos ? std::string() : center.substr(0, end + 1);
}

std::vector<std::pair<std::string, std::string>> runner_environment(const ShellSettings& settings,
                                                                    const ShellConfig& config,
                                                                    const std::filesystem::path& data_dir,
                                                                    const std::string& key) {
    return {
        {"VX_TRUNG_TAM_URL", runner_center_url(settings.center, config.default_origin)},
        {"VX_NUT", settings.node_id},
        {"VX_TOKEN", settings.token},
        {"VX_HOME", data_dir.string()},
        {"VX_THEO_CHA", "1"},
        {"VX_APP_BAN", config.identity.version},
        {"VX_KHOA_VO", key},
    };
}

}  // namespace vo
