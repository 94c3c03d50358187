// The stand-in runner's side of the key: only the exact key it was started with opens it.
#include <signal.h>

#include "runner/runner_wire.h"
#include "runner_fixture.h"

namespace vo::testing {
namespace {

class StandInKey : public RunnerFixture {
protected:
    ~StandInKey() override { stop(); }

    // Starts the stand-in directly with the given key and waits for its port file.
    bool start(const std::string& key) {
        stop();
        fs::remove(data_dir() / "config.json");
        SpawnSpec spec{VO_NODE,
                       {(fs::path(VO_SOURCE_DIR) / "may-chay/src/index.js").string()},
                       {{"VX_HOME", data_dir().string()}, {"VX_KHOA_VO", key}},
                       -1,
                       -1};
        auto child = ChildProcess::spawn(spec);
        if (!child) return false;
        runner_ = std::move(*child);
        return wait_for([&] { return fs::exists(data_dir() / "config.json"); }, std::chrono::seconds(20));
    }
    void stop() {
        if (!runner_) return;
        (void)runner_->signal(SIGKILL);
        (void)runner_->wait();
        runner_.reset();
    }
    // The status line of the stand-in's reply to a request with the given header lines.
    std::string status(const std::string& headers) {
        auto reply = loopback_exchange(runner_port(data_dir()),
                                       "GET /vo/song HTTP/1.0\r\nHost: 127.0.0.1\r\n" + headers + "\r\n", 5);
        return reply ? reply->substr(0, reply->find("\r\n")) : "(no reply)";
    }

    std::optional<ChildProcess> runner_;
};

TEST_F(StandInKey, OnlyTheExactKeyIsAccepted) {
    const std::string key(64, 'a');
    const std::string ok = "HTTP/1.1 200 OK", refused = "HTTP/1.1 403 Forbidden";
    struct Case {
        std::string runner_key;
        std::string headers;
        std::string status;
    };
    const Case cases[] = {
        {key, "x-vx-vo: " + key + "\r\n", ok},
        {key, "x-vx-vo: " + key.substr(0, 63) + "b\r\n", refused},
        {key, "x-vx-vo: " + key.substr(0, 63) + "\r\n", refused},
        {key, "x-vx-vo: " + key + "a\r\n", refused},
        {key, "x-vx-vo: \r\n", refused},
        {key, "", refused},
        // Started without a key, it opens to nobody, an empty header included.
        {"", "x-vx-vo: \r\n", refused},
        {"", "", refused},
    };
    std::optional<std::string> started_with;
    for (const Case& c : cases) {
        SCOPED_TRACE("key '" + c.runner_key + "', headers '" + c.headers + "'");
        if (started_with != c.runner_key) {
            ASSERT_TRUE(start(c.runner_key));
            started_with = c.runner_key;
        }
        EXPECT_EQ(status(c.headers), c.status);
    }
}

}  // namespace
}  // namespace vo::testing
