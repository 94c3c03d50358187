// Saves of the settings file cut short by SIGKILL: a writer process saves 1,000 distinct
// settings and is killed at random points, over and over, while a reader process reads the
// file without pause. Every read must be one whole save, never older than the last one read.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "core/settings.h"
#include "home_fixture.h"

namespace vo::testing {
namespace {

constexpr uint64_t kSaves = 1000;

// Save number i: every field depends on i, and the lengths vary, so a read that mixes two
// saves or stops short of one cannot pass for a whole one.
ShellSettings numbered_settings(uint64_t i) {
    ShellSettings s;
    s.node_id = "nut-" + std::to_string(i);
    s.token = "token-" + std::to_string(i) + std::string(i % 97, 'x');
    s.center = "https://o" + std::to_string(i) + ".morvessin.test";
    for (uint64_t k = 0; k < i % 6; ++k)
        s.backup_domains.push_back("https://b" + std::to_string(k) + ".morvessin.test");
    s.tray_enabled = i % 2;
    s.keep_awake = i % 3;
    s.window = WindowGeometry{static_cast<int32_t>(i), -static_cast<int32_t>(i), static_cast<uint32_t>(i * 7), 600,
                              i % 5 == 0};
    return s;
}

// The save a file's text is, or nothing when it is no whole save.
std::optional<uint64_t> save_number(const std::string& text) {
    auto s = parse_settings(text);
    if (!s || s->node_id.rfind("nut-", 0) != 0) return std::nullopt;
    uint64_t i = std::strtoull(s->node_id.c_str() + 4, nullptr, 10);
    if (!(*s == numbered_settings(i))) return std::nullopt;
    return i;
}

// Counters the three processes share.
struct Shared {
    std::atomic<uint64_t> saved;    // saves the writers completed, in order
    std::atomic<bool> stop_reading;
    std::atomic<uint64_t> reads;
    std::atomic<uint64_t> corrupt;  // reads that were short, empty, torn, missing or older
};

// Waits for a child, up to a bound; a child still there then is killed.
int reap(pid_t pid, std::chrono::seconds bound) {
    auto end = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return status;
}

class SettingsKill : public HomeFixture {};

TEST_F(SettingsKill, AReaderSeesOnlyWholeSavesWhileTheWriterIsKilledMidSave) {
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Shared{};
    ASSERT_TRUE(save_settings(paths_, numbered_settings(0)));
    shared->saved = 1;
    const fs::path file = settings_file();

    pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        uint64_t newest = 0;
        while (!shared->stop_reading.load()) {
            auto number = save_number(read_text(file));
            if (!number || *number < newest) shared->corrupt.fetch_add(1);
            else newest = *number;
            shared->reads.fetch_add(1);
        }
        ::_exit(0);
    }

    std::mt19937 random(7);
    uint64_t kills = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (shared->saved.load() < kSaves && std::chrono::steady_clock::now() < give_up) {
        uint64_t start = shared->saved.load();
        pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (uint64_t i = start; i < kSaves; ++i) {
                if (!save_settings(paths_, numbered_settings(i))) ::_exit(2);
                shared->saved.store(i + 1);
            }
            ::_exit(0);
        }
        // Let it finish a few saves, then kill it somewhere inside the next one (or before it,
        // or after it: the point is random).
        uint64_t let_finish = std::uniform_int_distribution<uint64_t>(0, 5)(random);
        auto wait_end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (shared->saved.load() < std::min(start + let_finish, kSaves) && std::chrono::steady_clock::now() < wait_end)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 1500)(random)));
        ::kill(writer, SIGKILL);
        int status = reap(writer, std::chrono::seconds(10));
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "a save failed";
        if (WIFSIGNALED(status)) ++kills;
    }
    // Let the reader see the last save too.
    uint64_t reads_at_end = shared->reads.load();
    auto settle_end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shared->reads.load() < reads_at_end + 10 && std::chrono::steady_clock::now() < settle_end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    shared->stop_reading = true;
    ASSERT_EQ(WEXITSTATUS(reap(reader, std::chrono::seconds(10))), 0);

    int leftovers = 0;
    for (const auto& entry : fs::directory_iterator(data_dir()))
        if (entry.path().filename().string().rfind(".cau-hinh.json.tmp-", 0) == 0) ++leftovers;
    RecordProperty("kills", std::to_string(kills));
    RecordProperty("reads", std::to_string(shared->reads.load()));
    std::printf("saves %llu, writers killed %llu, reads %llu, corrupt reads %llu, temporary files left %d\n",
                static_cast<unsigned long long>(shared->saved.load()), static_cast<unsigned long long>(kills),
                static_cast<unsigned long long>(shared->reads.load()),
                static_cast<unsigned long long>(shared->corrupt.load()), leftovers);

    EXPECT_EQ(shared->saved.load(), kSaves);
    EXPECT_GT(kills, 0u);
    EXPECT_GT(shared->reads.load(), 0u);
    EXPECT_EQ(shared->corrupt.load(), 0u);
    EXPECT_EQ(save_number(read_text(file)), kSaves - 1);
    // The killed writers' temporary files went with the next whole save.
    EXPECT_EQ(leftovers, 0);
    ::munmap(memory, sizeof(Shared));
}

}  // namespace
}  // namespace vo::testing
