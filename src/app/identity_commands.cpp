#include "app/identity_commands.h"

#include "app/registration.h"
#include "core/app.h"
#include "core/machine_identity.h"
#include "core/system_probe.h"

namespace vo {

CommandReply ten_may(App& app, const nlohmann::json&) {
    return CommandReply::ok(machine_name(app.target, app.env, system_probe()));
}

CommandReply dau_may(App& app, const nlohmann::json&) {
    return CommandReply::ok(machine_fingerprint(app.target, app.env, system_probe()));
}

CommandReply dau_may_thanh_phan(App& app, const nlohmann::json&) {
    return CommandReply::ok(machine_components(app.target, app.env, system_probe()));
}

CommandReply xem_may(App& app, const nlohmann::json&) { return CommandReply::ok(stored_registration(app)); }

CommandReply luu_may(App& app, const nlohmann::json& args) {
    auto trung_tam = arg(args, "trungTam");
    Status done = register_machine(app, args.at("nut").get<std::string>(), args.at("token").get<std::string>(),
                                   trung_tam ? trung_tam->get<std::string>() : std::string());
    if (!done) return CommandReply::fail(done.error());
    return CommandReply::ok();
}

}  // namespace vo
