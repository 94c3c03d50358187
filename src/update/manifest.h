#pragma once
// Reading the center's update manifest: which reply offers which update.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "update/updater.h"

namespace vo {

// The offer in a manifest reply (status and body), for a shell running `running_version` that
// looks up its package under the first of `platform_keys` present. Nothing for 204 or a version
// not newer than the running one; an error for any other status and for a body that is not a
// usable manifest (not a JSON object, a missing or malformed field, a pub_date that is not an
// RFC 3339 date-time). Beside "url" and "signature", the entry may give "size", the package's
// bytes, and "unpacked_size", the bundle's: the room an update needs is known before it starts.
Result<std::optional<UpdateOffer>> read_manifest(long status, std::string_view body, const std::string& running_version,
                                                 const std::vector<std::string>& platform_keys);

// True for an RFC 3339 date-time such as "2024-05-01T12:30:00Z" or "2024-05-01T12:30:00.5+07:00".
bool is_rfc3339_date_time(std::string_view text);

}  // namespace vo
