#pragma once
// The updater's build-time settings (config/updater.json): where the manifest is and the public
// key that update packages must be signed with.
#include <string>
#include <string_view>

#include "core/result.h"

namespace vo {

struct UpdaterConfig {
    // The manifest address with "{{target}}", "{{arch}}" and "{{current_version}}" still to
    // fill in; empty when none is configured.
    std::string manifest_url;
    std::string public_key;  // Base64 of a minisign public-key file (see parse_public_key)
};

// Parses config/updater.json; "{origin}" in the manifest address becomes default_origin. The
// error names what is wrong.
Result<UpdaterConfig> parse_updater_config(std::string_view json, const std::string& default_origin);

}  // namespace vo
