#pragma once
// The machine's registration with the center, kept in the settings file: shown by `xem_may`,
// stored by `luu_may`, which then (re)starts the runner with it.
#include <nlohmann/json.hpp>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vo {

struct App;

// The most bytes a registration field may hold: a bound against abuse that no real node name,
// origin or access token meets (tokens of tens of kilobytes are real).
inline constexpr size_t kMaxRegistrationField = 65536;

// Refuses a field longer than that, naming it by its page key: "<key> dai qua 65536 byte".
Status check_registration_field(std::string_view page_key, const std::string& value);

// The whole settings in their compact form, token included, as a record (`xem_may`).
nlohmann::ordered_json stored_registration(App& app);

// Stores node, token and center origin (empty: the default origin) and launches the runner.
// A field over the bound is refused before anything is stored or stopped. A runner started
// with other credentials is stopped first; the save and launch errors are returned unchanged
// (`luu_may`).
Status register_machine(App& app, const std::string& node_id, const std::string& token, const std::string& center);

}  // namespace vo
