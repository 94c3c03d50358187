/*
 * Lets code that holds the App handle write to the shell log with its paths and clock.
 */
#include "app/app.h"

#include "core/shell_log.h"

namespace vo {

void log_line(const App& app, std::string_view message) { log_line(app.paths, app.clock, message); }

}  // namespace vo
