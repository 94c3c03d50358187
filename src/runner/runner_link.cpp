/*
 * Constructs the runner link and writes its log lines to the shell log.
 */
#include "runner/runner_link.h"

#include "core/shell_log.h"

namespace vo {

// keep_awake_ shares the link's target, paths and clock; last_refused_ starts at kNoneRefused, so
// the first refused port is logged.
RunnerLink::RunnerLink(const ShellConfig& config, const Target& target, const Paths& paths, SharedState& state,
                       Clock& clock, RunnerObserver& observer)
    : config_(config),
      target_(target),
      paths_(paths),
      state_(state),
      clock_(clock),
      observer_(observer),
      keep_awake_(target, paths, clock),
      last_refused_(kNoneRefused) {}

void RunnerLink::log(std::string_view message) { log_line(paths_, clock_, message); }

}  // namespace vo
