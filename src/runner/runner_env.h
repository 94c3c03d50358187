#pragma once
// What the runner is started with: its environment additions, in their fixed order.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vo {

struct ShellSettings;
struct ShellConfig;

// VX_TRUNG_TAM_URL, VX_NUT, VX_TOKEN, VX_HOME, VX_THEO_CHA, VX_APP_BAN, VX_KHOA_VO, in this order.
std::vector<std::pair<std::string, std::string>> runner_environment(const ShellSettings& settings,
                                                                    const ShellConfig& config,
                                                                    const std::filesystem::path& data_dir,
                                                                    const std::string& key);

// The center address for the runner: trung_tam without its trailing "/", or the product's
// default web origin when trung_tam is empty.
std::string runner_center_url(const std::string& center, const std::string& default_origin);

}  // namespace vo
