// Settings are loaded afresh by every user and saved whole by every writer; these measure one
// load, one atomic save and one log line against a real temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "core/clock.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/shell_log.h"
#include "core/target.h"

namespace {

namespace fs = std::filesystem;

// Each benchmark gets its own fresh temporary home, and the destructor deletes it. The members are
// built in declaration order: home, then env (whose only variable is HOME), then paths. Because of
// that, every file the settings and log code resolve lands under the temporary folder.
struct Sandbox {
    fs::path home;
    vo::Env env;
    vo::Paths paths;
    Sandbox()
        : home(make()), env(std::map<std::string, std::string>{{"HOME", home.string()}}),
          paths(vo::linux_target(), env, "io.morvessin.app") {}
    ~Sandbox() { fs::remove_all(home); }
    static fs::path make() {
        // mkdtemp fills in the XXXXXX in place, which is why the string's own buffer is passed to
        // it.
        std::string t = (fs::temp_directory_path() / "vo-bench-XXXXXX").string();
        return ::mkdtemp(t.data());
    }
};

// Every field is filled, including a 64-character token, three backup domains and a window
// geometry, so formatting and parsing handle a full record.
vo::ShellSettings sample() {
    vo::ShellSettings s;
    s.node_id = "node-123";
    s.token = std::string(64, 't');
    s.center = "https://app.morvessin.com";
    s.backup_domains = {"https://a.morvessin.com", "https://b.morvessin.com", "https://c.morvessin.com"};
    s.window = vo::WindowGeometry{10, 20, 1280, 820, false};
    return s;
}

void BM_LoadSettings(benchmark::State& state) {
    // A file is saved once before timing so that every load reads a real, existing file rather
    // than the missing-file case.
    Sandbox box;
    (void)vo::save_settings(box.paths, sample());
    for (auto _ : state) benchmark::DoNotOptimize(vo::load_settings(box.paths));
}
BENCHMARK(BM_LoadSettings);

void BM_SaveSettings(benchmark::State& state) {
    Sandbox box;
    auto s = sample();
    // Each iteration saves the same settings over the same file.
    for (auto _ : state) benchmark::DoNotOptimize(vo::save_settings(box.paths, s));
}
BENCHMARK(BM_SaveSettings);

void BM_ParseSettings(benchmark::State& state) {
    // The text is formatted once outside the loop, so only the parsing is timed and no disk is
    // touched.
    std::string text = vo::format_settings(sample());
    for (auto _ : state) benchmark::DoNotOptimize(vo::parse_settings(text));
}
BENCHMARK(BM_ParseSettings);

void BM_LogLine(benchmark::State& state) {
    Sandbox box;
    vo::SystemClock clock;
    // The clock is real, so each line carries the actual time of writing.
    for (auto _ : state) vo::log_line(box.paths, clock, "may chay khong tra loi 60 giay - bat lai lan 1");
}
BENCHMARK(BM_LogLine);

}  // namespace
