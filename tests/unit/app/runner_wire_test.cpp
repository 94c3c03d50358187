#include "runner/runner_wire.h"

#include "app/command_table.h"
#include "runner/shell_key.h"
#include "app_runner_fixture.h"

namespace vo::testing {
namespace {

using Answer = LoopbackPeer::Answer;

TEST(RunnerWire, PortFileRules) {
    TempDir dir;
    struct Case {
        const char* text;  // nullptr: no file
        uint16_t port;
    };
    const Case cases[] = {
        {nullptr, 50326},
        {R"({"cong":8123})", 8123},
        {R"({"cong":70000})", 4464},
        {R"({"cong":-1})", 50326},
        {R"({"cong":8123.5})", 50326},
        {R"({"cong":8123.0})", 50326},
        {R"({"cong":"8123"})", 50326},
        {R"({"cong":18446744073709551616})", 50326},
        {R"([8123])", 50326},
        {"{\"cong\":", 50326},
        {"\xEF\xBB\xBF{\"cong\":8123}", 50326},
        {"{\"cong\":8123,\"ten\":\"\xFF\"}", 50326},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(missing)");
        fs::remove(dir.path() / "config.json");
        if (c.text) write_text(dir.path() / "config.json", c.text);
        EXPECT_EQ(runner_port(dir.path()), c.port);
    }
}

TEST(RunnerWire, ReplyRules) {
    struct Case {
        std::string reply;
        std::optional<std::string> body;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n{\"mo\":1}\n", "{\"mo\":1}\n"},
        {"HTTP/1.0 200 OK\r\n\r\n", ""},
        {"HTTP/1.0 200 OK\r\n\r\nhead\r\n\r\nafter", "head\r\n\r\nafter"},
        {"HTTP/1.0 200\r\n\r\n{}", std::nullopt},  // no reason phrase: no space after the code
        {"HTTP/1.0 500 OK\r\nX: 200 \r\n\r\n{}", std::nullopt},
        {"HTTP/1.0 200 OK\r\n{}", std::nullopt},
        {"HTTP/1.0 200 OK\r\n\r\n\xC3(", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(reply_body(c.reply), c.body);
    }
}

TEST(ShellKey, SipHashMatchesTheReferenceAndKeyIsStable) {
    // The reference vector of SipHash-2-4 (key 00..0f, message 00..0e); 1-3 is the same code
    // with fewer rounds.
    std::string msg;
    for (int i = 0; i < 15; ++i) msg.push_back(static_cast<char>(i));
    EXPECT_EQ(siphash(2, 4, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, msg), 0xa129ca6149be45e5ULL);

    std::string made = make_shell_key(1760000000123456789ULL, 4242, 1, 2);
    EXPECT_EQ(made, make_shell_key(1760000000123456789ULL, 4242, 1, 2));
    EXPECT_EQ(made.substr(16, 16), make_shell_key(1760000000123456789ULL, 4242, 2, 2).substr(0, 16));
    EXPECT_NE(made.substr(0, 16), made.substr(16, 16));

    const std::string& key = shell_key();
    ASSERT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(&key, &shell_key());
}

// The runner link's requests; the may_chay_song command answers through the application's link.
class AskRunner : public AppRunnerFixture {};

TEST_F(AskRunner, SendsTheExactRequestToThePortFromThePortFile) {
    LoopbackPeer peer(LoopbackPeer::replying("HTTP/1.0 200 OK\r\n\r\n{\"mo\":2}"));
    point_port_at(peer.port());
    EXPECT_EQ(link.ask("POST", "/vo/tat", 3), "{\"mo\":2}");
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0], "POST /vo/tat HTTP/1.0\r\nHost: 127.0.0.1\r\nx-vx-vo: " + shell_key() +
                                      "\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(AskRunner, PeersThatNeverFinishGiveNothing) {
    // A whole 200 reply on a connection left open past the timeout does not count; neither
    // does a peer that keeps sending (it is cut off at the size bound, not read to the end).
    for (Answer a : {Answer{"HTTP/1.0 200 OK\r\n\r\n{\"mo\":1}", true, false},
                     Answer{"HTTP/1.0 200 OK\r\n\r\n", false, true}}) {
        LoopbackPeer peer([a](const std::string&) { return a; });
        point_port_at(peer.port());
        EXPECT_EQ(link.ask("GET", "/vo/song", 1), std::nullopt);
    }
}

TEST_F(AskRunner, TricklingPeerEndsAtTheDeadlineOfTheWholeExchange) {
    // One byte every 1.5 s: each read alone is well within the limit, the exchange is not. The
    // command waits on the window's thread, so its two asks end by their two deadlines.
    const Command* alive_command = find_command("may_chay_song");
    ASSERT_NE(alive_command, nullptr);
    struct Case {
        const char* what;
        std::function<bool()> answered;
        std::chrono::seconds deadline;
    };
    const Case cases[] = {
        {"one exchange", [&] { return link.ask("GET", "/vo/song", 2).has_value(); }, std::chrono::seconds(2)},
        {"may_chay_song", [&] { return alive_command->handler(app, nullptr).value == true; }, std::chrono::seconds(6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackPeer peer([](const std::string&) {
            return Answer{"HTTP/1.0 200 OK\r\n\r\n{\"mo\":1}", false, false, std::chrono::milliseconds(1500)};
        });
        point_port_at(peer.port());
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(c.answered());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3 * c.deadline);
    }
}

TEST_F(AskRunner, LivenessProbeAndTheRunnerAliveCommand) {
    const Command* alive_command = find_command("may_chay_song");
    ASSERT_NE(alive_command, nullptr);
    struct Case {
        std::string alive_reply;  // to /vo/song; /may-nay always answers
        std::optional<uint64_t> alive;
        uint64_t open_profiles;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\n{\"mo\":3,\"chay\":1}", 3, 3},
        {"HTTP/1.0 200 OK\r\n\r\n{\"chay\":1}", 0, 0},
        {"HTTP/1.0 200 OK\r\n\r\n{\"mo\":-3}", 0, 0},
        {"HTTP/1.0 500 Loi\r\n\r\n", kNoCount, kNoCount},
        {"HTTP/1.0 200 OK\r\n\r\nxin chao", std::nullopt, 77},  // not JSON: no fallback, count kept
        {"HTTP/1.0 200 OK\r\n\r\n\xEF\xBB\xBF{\"mo\":3}", std::nullopt, 77},  // nor with a byte-order mark
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alive_reply);
        LoopbackPeer peer([&](const std::string& req) {
            return Answer{req.rfind("GET /vo/song ", 0) == 0 ? c.alive_reply : "HTTP/1.0 200 OK\r\n\r\n{}"};
        });
        point_port_at(peer.port());
        state_.open_profiles = 77;
        EXPECT_EQ(link.alive(), c.alive);
        EXPECT_EQ(state_.open_profiles.load(), c.open_profiles);
        EXPECT_EQ(alive_command->handler(app, nullptr).value, c.alive.has_value());
    }
    point_port_at(LoopbackPeer::dead_port());
    EXPECT_EQ(alive_command->handler(app, nullptr).value, false);
    EXPECT_EQ(state_.open_profiles.load(), kNoCount);
}

}  // namespace
}  // namespace vo::testing
