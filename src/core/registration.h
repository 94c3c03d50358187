#pragma once
// The machine's registration with the center, kept in the settings file: shown by `xem_may`,
// stored by `luu_may`, which then (re)starts the runner with it.
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.h"

namespace vo {

struct App;

// The whole settings in their compact form, token included, as a record (`xem_may`).
nlohmann::ordered_json stored_registration(App& app);

// Stores node, token and center origin (empty: the default origin) and launches the runner.
// A runner started with other credentials is stopped first; the save and launch errors are
// returned unchanged (`luu_may`).
Status register_machine(App& app, const std::string& nut, const std::string& token, const std::string& trung_tam);

}  // namespace vo
