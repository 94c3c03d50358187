// A page's message to the bridge and the argument checks of the command it names.
#include "app/dispatch.h"
#include "app/command_table.h"
#include "fuzz_check.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vo;
    auto call = parse_bridge_call(vo_fuzz::text_of(data, size));
    if (!call) {
        const std::string& why = call.error();
        vo_fuzz::require(why == "malformed bridge message" || why == kBridgeTooDeep || why == kBridgeTextTooLarge,
                         "an unexpected rejection text");
        return 0;
    }
    if (call->window_drag) {
        vo_fuzz::require(call->command.empty(), "a drag request that names a command");
        return 0;
    }
    // Every command sees these arguments, so the checks of all of them are exercised whatever
    // name the message carried.
    for (const auto& command : command_table()) {
        auto problem = check_args(command, call->args);
        if (problem) vo_fuzz::require(!problem->empty(), "an empty argument error");
    }
    if (const Command* named = find_command(call->command)) vo_fuzz::require(named->name == call->command, "a command found by another name");
    return 0;
}
