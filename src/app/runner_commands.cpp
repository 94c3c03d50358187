#include "app/runner_commands.h"

#include "runner/runner_api.h"

namespace vo {

CommandReply cmd_runner_alive(App& app, const nlohmann::json&) {
    return CommandReply::ok(runner_alive(app).has_value());
}

}  // namespace vo
