#pragma once
// A temporary HOME with its own data directory, the configuration, the shared state and a test
// clock: what every floor's tests share. Nothing of the application here.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "core/env.h"
#include "core/paths.h"
#include "core/shared_state.h"
#include "core/shell_config.h"
#include "core/target.h"
#include "fake_clock.h"

namespace vo::testing {

namespace fs = std::filesystem;

// A fresh folder removed at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "vo-test-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_text(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The shell's configuration as a test build has it, without the command permissions, which
// belong to the application's command table.
inline ShellConfig core_test_config() {
    auto c = parse_shell_config(R"({"productName":"Morvessin","version":"0.1.43","identifier":"io.morvessin.app",
        "packageName":"vx-profiler","description":"Quan ly profile trinh duyet","urlScheme":"morvessin"})",
                                "morvessin.test", false, "");
    return c.value();
}

// Waits for a condition, polling, up to a deadline; true when it became true.
inline bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// A test with HOME in a temporary folder: the configuration, the data directory, the shared
// state and the test clock, and no application.
class HomeFixture : public ::testing::Test {
protected:
    explicit HomeFixture(ShellConfig config = core_test_config())
        : config_(std::move(config)),
          env_(std::map<std::string, std::string>{{"HOME", home_.path().string()}}),
          paths_(linux_target(), env_, "io.morvessin.app") {}

    fs::path home() const { return home_.path(); }
    fs::path data_dir() const { return home_.path() / ".local/share/io.morvessin.app"; }
    fs::path settings_file() const { return data_dir() / "cau-hinh.json"; }
    std::string vo_log() const { return read_text(data_dir() / "logs" / "vo.log"); }

    TempDir home_;
    ShellConfig config_;
    Env env_;
    Paths paths_;
    SharedState state_;
    FakeClock clock_;
};

}  // namespace vo::testing
