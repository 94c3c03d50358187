#pragma once
// A machine described by tables: tool outputs by command line, files, folders, links and the
// host name. Every tool run is recorded in order.
#include <map>
#include <string>
#include <vector>

#include "core/system_probe.h"

namespace vo::testing {

class FakeProbe : public SystemProbe {
public:
    std::map<std::string, std::string> tools;  // "program arg arg" -> standard output
    std::map<std::string, std::string> files;
    std::map<std::string, std::vector<std::string>> dirs;
    std::map<std::string, std::string> links;
    std::optional<std::string> host;
    std::vector<std::string> runs;  // command lines, in the order they ran

    std::string run_tool(const fs::path& program, const std::vector<std::string>& args) override {
        std::string line = program.string();
        for (const auto& a : args) line += " " + a;
        runs.push_back(line);
        auto it = tools.find(line);
        return it == tools.end() ? std::string() : it->second;
    }
    std::optional<std::string> read_file(const fs::path& path) override {
        auto it = files.find(path.string());
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::string> list_dir(const fs::path& path) override {
        auto it = dirs.find(path.string());
        return it == dirs.end() ? std::vector<std::string>{} : it->second;
    }
    std::optional<fs::path> read_link(const fs::path& path) override {
        auto it = links.find(path.string());
        if (it == links.end()) return std::nullopt;
        return fs::path(it->second);
    }
    std::optional<std::string> host_name() override { return host; }
};

}  // namespace vo::testing
