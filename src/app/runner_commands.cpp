/*
 * Replies true exactly when the runner link's alive() yields a value.
 */
#include "app/runner_commands.h"

#include "app/app.h"
#include "runner/runner_link.h"

namespace vo {

CommandReply cmd_runner_alive(App& app, const nlohmann::json&) { return CommandReply::ok(app.runner.alive().has_value()); }

}  // namespace vo
