/*
 * Answers a command line that only asks a question: the first argument after the program path that
 * is --version, --help or -h decides the text, and the status is 0. Any other argument is ignored
 * here, and the shell starts as usual.
 */
#include "app/command_line.h"

#include "app/startup.h"

namespace vo {

std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& args, const Identity& identity) {
    // Starts at 1, so the program's own path is never read as an option.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--version") return CommandLineAnswer{identity.product_name + " " + identity.version + "\n", 0};
        // The help text is built from the identity's product name and URL scheme and from the
        // login argument constant, so it follows the configuration.
        if (a == "--help" || a == "-h")
            return CommandLineAnswer{
                "Usage: morvessin [OPTION]\n"
                "The " + identity.product_name + " desktop shell: one window around the " + identity.product_name +
                    " center.\n"
                    "\n"
                    "  " + std::string(kLoginArg) + "   start as at login: the window stays in the tray (or minimized)\n"
                    "  --version        print the version and exit\n"
                    "  -h, --help       print this help and exit\n"
                    "\n"
                    "A " + identity.url_scheme + ": address given as the argument opens the shell, or brings its\n"
                    "window back; the address itself is not used.\n",
                0};
    }
    return std::nullopt;
}

}  // namespace vo
