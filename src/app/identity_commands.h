#pragma once
// The commands on the machine's identity and registration: ten_may, dau_may,
// dau_may_thanh_phan, xem_may and luu_may.
#include <nlohmann/json.hpp>

#include "app/commands.h"

namespace vo {

struct App;

// ten_may: the machine's name (string).
CommandReply cmd_machine_name(App& app, const nlohmann::json& args);

// dau_may: the machine fingerprint (string).
CommandReply cmd_machine_fingerprint(App& app, const nlohmann::json& args);

// dau_may_thanh_phan: the hardware identifiers, keys guid, mac, o_dia, so_may when present.
CommandReply cmd_machine_components(App& app, const nlohmann::json& args);

// xem_may: the settings in compact form, token included.
CommandReply cmd_show_registration(App& app, const nlohmann::json& args);

// luu_may {nut, token, trungTam?}: stores the registration and (re)starts the runner; null, or
// the save or launch error unchanged.
CommandReply cmd_register_machine(App& app, const nlohmann::json& args);

}  // namespace vo
