/*
 * Wraps machine identity and registration as command handlers. Each identity command passes the
 * target, the environment and a fresh system_probe(). The registration commands go through
 * stored_registration and register_machine.
 */
#include "app/identity_commands.h"

#include "app/app.h"
#include "app/registration.h"
#include "core/machine_identity.h"
#include "core/system_probe.h"

namespace vo {

CommandReply cmd_machine_name(App& app, const nlohmann::json&) {
    return CommandReply::ok(machine_name(app.target, app.env, system_probe()));
}

CommandReply cmd_machine_fingerprint(App& app, const nlohmann::json&) {
    return CommandReply::ok(machine_fingerprint(app.target, app.env, system_probe()));
}

CommandReply cmd_machine_components(App& app, const nlohmann::json&) {
    return CommandReply::ok(machine_components(app.target, app.env, system_probe()));
}

CommandReply cmd_show_registration(App& app, const nlohmann::json&) {
    return CommandReply::ok(stored_registration(app));
}

CommandReply cmd_register_machine(App& app, const nlohmann::json& args) {
    // trungTam is optional and becomes an empty string when absent. nut and token are read with
    // at, so a missing one throws instead of giving a failed reply.
    auto center = arg(args, "trungTam");
    Status done = register_machine(app, args.at("nut").get<std::string>(), args.at("token").get<std::string>(),
                                   center ? center->get<std::string>() : std::string());
    if (!done) return CommandReply::fail(done.error());
    return CommandReply::ok();
}

}  // namespace vo
