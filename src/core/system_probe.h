#pragma once
// What machine identity reads from the system: tool output, files, folders, links and the host
// name. One real implementation; tests describe a whole machine with a fake.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vo {

namespace fs = std::filesystem;

class SystemProbe {
public:
    virtual ~SystemProbe() = default;
    // Runs a tool and waits for it: its standard output as UTF-8 (invalid bytes replaced);
    // empty when it cannot be started. The exit status is not looked at.
    virtual std::string run_tool(const fs::path& program, const std::vector<std::string>& args) = 0;
    // A file's whole content, or nothing when it cannot be read.
    virtual std::optional<std::string> read_file(const fs::path& path) = 0;
    // The entry names of a folder, sorted; empty when it cannot be listed.
    virtual std::vector<std::string> list_dir(const fs::path& path) = 0;
    // The target of a symbolic link as stored, or nothing.
    virtual std::optional<fs::path> read_link(const fs::path& path) = 0;
    // The system's host name, or nothing.
    virtual std::optional<std::string> host_name() = 0;
};

// The running system.
SystemProbe& system_probe();

}  // namespace vo
