#include "app/close_flow.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <regex>

#include "app/app_events.h"
#include "app/notifications.h"
#include "app/tray.h"
#include "app/window_events.h"
#include "app_runner_fixture.h"
#include "core/settings.h"
#include "fixtures.h"
#include "loopback_peer.h"
#include "recording_session_inhibitor.h"

namespace vo::testing {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

// A fake clock that lets the page act while the shell waits for it: the hook runs once, inside
// the first wait of a second or more (the handshake's wait for the page).
class PageClock : public FakeClock {
public:
    std::function<void()> during_long_sleep;
    void sleep_for(std::chrono::nanoseconds d) override {
        FakeClock::sleep_for(d);
        if (d >= 1s && during_long_sleep) std::exchange(during_long_sleep, nullptr)();
    }
};

// Counts the opens of the settings file in a folder from its creation on; a load is one open.
class SettingsFileOpens {
public:
    explicit SettingsFileOpens(const fs::path& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // Closes are watched too: the kernel merges two equal events in a row into one.
        EXPECT_GE(::inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    }
    ~SettingsFileOpens() { ::close(fd_); }
    // The opens since the last call; the kernel queues each event as the open happens.
    int take() {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t got; (got = ::read(fd_, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + got;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if ((e->mask & IN_OPEN) && e->len && std::string(e->name) == kSettingsFile) ++n;
                p += sizeof(inotify_event) + e->len;
            }
        }
        return n;
    }

private:
    int fd_;
};

class CloseFlow : public AppFixture {
protected:
    CloseFlow() {
        point_port_at(LoopbackPeer::dead_port());
    }

    void point_port_at(uint16_t port) {
        write_text(data_dir() / "config.json", "{\"cong\":" + std::to_string(port) + "}");
    }
    // A runner on loopback that reports this many open profiles until it is asked to stop, and
    // answers nothing after that.
    void runner_reporting(int open) {
        runner_ = std::make_unique<LoopbackPeer>([this, open](const std::string& request) {
            if (request.rfind("POST /vo/tat ", 0) == 0) {
                stopped_ = true;
                return LoopbackPeer::Answer{"HTTP/1.0 200 OK\r\n\r\n{}"};
            }
            if (stopped_) return LoopbackPeer::Answer{""};
            return LoopbackPeer::Answer{"HTTP/1.0 200 OK\r\n\r\n{\"mo\":" + std::to_string(open) + "}"};
        });
        point_port_at(runner_->port());
    }
    int runner_requests(const std::string& start) {
        int n = 0;
        for (const auto& r : runner_->requests())
            if (r.rfind(start, 0) == 0) ++n;
        return n;
    }
    // State queries the runner received before it was asked to stop.
    int asks_before_stop() {
        int n = 0;
        for (const auto& r : runner_->requests()) {
            if (r.rfind("POST /vo/tat ", 0) == 0) break;
            if (r.rfind("GET /vo/song ", 0) == 0) ++n;
        }
        return n;
    }
    void use_settings(bool tray, bool notifications = true) {
        ShellSettings s;
        s.tray_enabled = tray;
        s.notifications_enabled = notifications;
        ASSERT_TRUE(save_settings(paths_, s));
    }
    // Runs the worker threads the flow asked for, in order, including those they start.
    std::vector<std::string> run_threads() {
        std::vector<std::string> names;
        while (!shell_.threads.empty()) {
            auto t = std::move(shell_.threads.front());
            shell_.threads.erase(shell_.threads.begin());
            names.push_back(t.first);
            t.second();
        }
        return names;
    }
    std::vector<std::string> log_messages() {
        std::vector<std::string> out;
        std::istringstream in(vo_log());
        for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find("] ") + 2));
        return out;
    }
    int count(const Calls& calls, const std::string& call) {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    // Index of the first call equal to `call` at or after `from`, or -1.
    static int index_of(const Calls& calls, const std::string& call, size_t from = 0) {
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i] == call) return static_cast<int>(i);
        return -1;
    }

    PageClock page_clock_;
    RunnerLink page_link_{config_, linux_target(), paths_, state_, page_clock_, reports_};
    App app{config_, linux_target(), env_, paths_, shell_, shell_, page_link_, state_, page_clock_, {"morvessin"}};
    std::atomic<bool> stopped_{false};
    std::unique_ptr<LoopbackPeer> runner_;
};

TEST_F(CloseFlow, DecideClosePassesWhileQuittingAndHoldsBackAnOpenQuestion) {
    struct Case {
        bool quitting;
        uint8_t question;
        bool passes;
    };
    for (const Case c : {Case{true, 0, true}, Case{true, 1, true}, Case{false, 1, false}, Case{false, 2, false}}) {
        SCOPED_TRACE(std::to_string(c.quitting) + " " + std::to_string(c.question));
        state_.quitting = c.quitting;
        state_.close_question = c.question;
        EXPECT_EQ(decide_close(app), c.passes);
        EXPECT_EQ(state_.close_question, c.question);
        EXPECT_TRUE(shell_.calls.empty());
        EXPECT_TRUE(shell_.threads.empty());
    }
}

TEST_F(CloseFlow, NothingOpenHidesAtOnceLogsOneLineStopsTheRunnerAndExitsWithZero) {
    const std::regex close_click_line(R"(bam dong: khong con ho so mo \(hoi may chay [0-9]+ ms\) - thoat)");
    for (bool runner_answers : {true, false}) {
        SCOPED_TRACE(runner_answers ? "runner reports 0" : "no runner");
        if (runner_answers) runner_reporting(0);
        EXPECT_FALSE(on_main_close_requested(app));
        EXPECT_EQ(shell_.calls, Calls{"hide main"});
        EXPECT_EQ(run_threads(), (std::vector<std::string>{"close-handshake", "quit"}));
        auto log = log_messages();
        ASSERT_FALSE(log.empty());
        EXPECT_TRUE(std::regex_match(log[0], close_click_line)) << log[0];
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](auto& l) { return std::regex_match(l, close_click_line); }),
                  1);
        EXPECT_EQ(shell_.exit_status, 0);
        EXPECT_TRUE(state_.quitting);
        EXPECT_EQ(state_.close_question, 0);
        if (runner_answers) {
            EXPECT_EQ(asks_before_stop(), 1);
            EXPECT_EQ(runner_requests("POST /vo/tat "), 1);
        }
        // The next round starts from a fresh process state.
        state_.quitting = false;
        state_.stop_started = false;
        shell_.calls.clear();
        shell_.exit_status.reset();
        fs::remove(data_dir() / "logs/vo.log");
        point_port_at(LoopbackPeer::dead_port());
    }
}

TEST_F(CloseFlow, AKnownOpenCountKeepsTheWindowUntilTheQuitBegins) {
    runner_reporting(0);
    state_.open_profiles = 3;  // what the watchdog saw last
    on_main_close_requested(app);
    EXPECT_EQ(count(shell_.calls, "hide main"), 0);
    run_threads();
    EXPECT_EQ(count(shell_.calls, "hide main"), 1);
    EXPECT_EQ(state_.open_profiles, 0u);
    EXPECT_EQ(shell_.exit_status, 0);
}

TEST_F(CloseFlow, OpenProfilesAndASilentPageQuitAfterSixSeconds) {
    runner_reporting(3);
    auto start = page_clock_.now_steady();
    EXPECT_FALSE(on_main_close_requested(app));
    EXPECT_EQ(run_threads(), (std::vector<std::string>{"close-handshake", "quit"}));
    auto calls = shell_.calls_copy();
    // The window comes forward before the page hears the question.
    int shown = index_of(calls, "show main");
    int focused = index_of(calls, "focus main");
    int asked = index_of(calls, "emit xin-dong 3");
    ASSERT_GE(shown, 0);
    EXPECT_LT(shown, focused);
    EXPECT_LT(focused, asked);
    EXPECT_EQ(index_of(calls, "exit 0", asked) > asked, true);
    EXPECT_GE(page_clock_.now_steady() - start, 6s);
    auto log = log_messages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "giao dien khong tra loi hoi dong - dong em");
    EXPECT_EQ(runner_requests("POST /vo/tat "), 1);
}

TEST_F(CloseFlow, PageThatSaysStayKeepsTheShellAndTheNextCloseAsksAgain) {
    runner_reporting(3);
    page_clock_.during_long_sleep = [this] {
        cmd_close_question_taken(app, nullptr);
        cmd_close_answer(app, {{"dong", false}});
    };
    on_main_close_requested(app);
    EXPECT_EQ(run_threads(), std::vector<std::string>{"close-handshake"});
    EXPECT_TRUE(log_messages().empty());
    EXPECT_FALSE(shell_.exit_status);
    EXPECT_FALSE(state_.quitting);
    EXPECT_EQ(state_.close_question, 0);

    // No answer this time: the second question ends in a quit.
    on_main_close_requested(app);
    EXPECT_EQ(run_threads(), (std::vector<std::string>{"close-handshake", "quit"}));
    EXPECT_EQ(count(shell_.calls_copy(), "emit xin-dong 3"), 2);
    EXPECT_EQ(shell_.exit_status, 0);
}

TEST_F(CloseFlow, AcknowledgedQuestionHoldsEveryCloseUntilThePageAnswers) {
    runner_reporting(2);
    page_clock_.during_long_sleep = [this] { cmd_close_question_taken(app, nullptr); };
    on_main_close_requested(app);
    run_threads();
    EXPECT_EQ(state_.close_question, 2);
    EXPECT_FALSE(shell_.exit_status);

    EXPECT_FALSE(on_main_close_requested(app));
    EXPECT_FALSE(on_exit_requested(app));
    EXPECT_TRUE(shell_.threads.empty());

    EXPECT_EQ(cmd_close_answer(app, {{"dong", true}}).kind, CommandReply::Kind::Value);
    EXPECT_EQ(state_.close_question, 0);
    EXPECT_EQ(run_threads(), std::vector<std::string>{"quit"});
    EXPECT_EQ(shell_.exit_status, 0);
    EXPECT_TRUE(on_exit_requested(app));
}

TEST_F(CloseFlow, APageLostWithTheQuestionItTookVoidsItAndTheNextCloseAsksAgain) {
    // The page's web process dies while the handshake still waits, or later while the user
    // thinks: either way no page will answer, and every way of quitting must not stay held.
    AppEvents events{app, {}};
    for (bool during_wait : {true, false}) {
        SCOPED_TRACE(during_wait ? "lost during the handshake's wait" : "lost after it");
        stopped_ = false;
        runner_reporting(3);
        page_clock_.during_long_sleep = [&] {
            cmd_close_question_taken(app, nullptr);
            if (during_wait) events.web_process_ended(kMainWindow, WebProcessRecovery::Reload);
        };
        EXPECT_FALSE(on_main_close_requested(app));
        EXPECT_EQ(run_threads(), std::vector<std::string>{"close-handshake"});
        if (!during_wait) {
            EXPECT_EQ(state_.close_question, 2);
            // The update window's page holds no close question.
            events.web_process_ended(kUpdateWindow, WebProcessRecovery::EndUpdate);
            EXPECT_EQ(state_.close_question, 2);
            events.web_process_ended(kMainWindow, WebProcessRecovery::ShowOffline);
        }
        EXPECT_EQ(state_.close_question, 0);
        EXPECT_FALSE(shell_.exit_status);

        // A signal or the tray's quit asks again, and the silent new page lets the quit go.
        EXPECT_FALSE(on_exit_requested(app));
        // The lost update page ends the update with its failure display, beside the close.
        std::vector<std::string> threads{"close-handshake", "quit"};
        if (!during_wait) threads.insert(threads.begin(), "update failure display");
        EXPECT_EQ(run_threads(), threads);
        EXPECT_EQ(count(shell_.calls_copy(), "emit xin-dong 3"), 2);
        EXPECT_EQ(shell_.exit_status, 0);

        state_.quitting = false;
        state_.stop_started = false;
        // The silent page's question ended with the quit; a new run starts with none.
        state_.close_question = 0;
        shell_.calls.clear();
        shell_.exit_status.reset();
    }
}

TEST_F(CloseFlow, APageLostBeforeItTookTheQuestionLeavesTheWaitToQuit) {
    runner_reporting(3);
    AppEvents events{app, {}};
    page_clock_.during_long_sleep = [&] { events.web_process_ended(kMainWindow, WebProcessRecovery::Reload); };
    on_main_close_requested(app);
    EXPECT_EQ(run_threads(), (std::vector<std::string>{"close-handshake", "quit"}));
    EXPECT_EQ(log_messages().at(0), "giao dien khong tra loi hoi dong - dong em");
    EXPECT_EQ(shell_.exit_status, 0);
}

TEST_F(CloseFlow, WithTheTrayTheCloseButtonHidesAndTellsTheUserOnce) {
    use_settings(true);
    runner_reporting(3);
    EXPECT_FALSE(on_main_close_requested(app));
    shell_.visible = true;
    EXPECT_FALSE(on_main_close_requested(app));
    EXPECT_EQ(shell_.calls, (Calls{"hide main", "notify Morvessin vẫn đang chạy", "hide main"}));
    ASSERT_EQ(shell_.notifications.size(), 1u);
    EXPECT_EQ(shell_.notifications[0].second,
              "Ứng dụng đã thu xuống khay hệ thống. Hồ sơ và lịch chạy vẫn hoạt động. Bấm biểu tượng Morvessin để mở "
              "lại.");
    EXPECT_TRUE(shell_.threads.empty());
    EXPECT_TRUE(runner_->requests().empty());
    EXPECT_TRUE(fs::exists(settings_file()));
    EXPECT_TRUE(load_settings(paths_).window.has_value());

    // Once quitting, the close goes through.
    state_.quitting = true;
    EXPECT_TRUE(on_main_close_requested(app));
}

TEST_F(CloseFlow, WithoutATrayHostTheCloseButtonMinimisesUntilAHostAppears) {
    use_settings(true);
    runner_reporting(3);
    shell_.tray_host = false;
    // Hidden, the window could come back only by a second launch: it goes to the taskbar, and
    // the notice, which points at the tray, waits for a tray.
    EXPECT_FALSE(on_main_close_requested(app));
    EXPECT_EQ(shell_.calls, (Calls{"minimize main"}));
    EXPECT_FALSE(state_.tray_notice_sent.load());

    shell_.tray_host = true;
    AppEvents events{app, {}};
    events.tray_host_changed(true);
    shell_.calls.clear();
    EXPECT_FALSE(on_main_close_requested(app));
    EXPECT_EQ(shell_.calls, (Calls{"hide main", "notify Morvessin vẫn đang chạy"}));
    EXPECT_TRUE(shell_.threads.empty());
    EXPECT_TRUE(runner_->requests().empty());
    EXPECT_EQ(log_messages(), (std::vector<std::string>{"co khay he thong: bam dong se an cua so vao khay"}));
}

TEST_F(CloseFlow, ATrayHostThatGoesAwayBringsBackOnlyAWindowHiddenInItsTray) {
    struct Case {
        const char* name;
        bool tray;
        bool visible;
        bool quitting;
        uint8_t close_question;
        Calls calls;
    };
    const Case cases[] = {
        {"hidden in the tray comes back", true, false, false, 0, {"unminimize main", "show main", "focus main"}},
        {"on screen stays as it is", true, true, false, 0, {}},
        // Hidden by the close flow on the way out, or by a tray that is switched off: not the tray's.
        {"hidden while quitting", true, false, true, 0, {}},
        {"hidden while the close question is open", true, false, false, 1, {}},
        {"tray switched off", false, false, false, 0, {}},
    };
    AppEvents events{app, {}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use_settings(c.tray);
        shell_.visible = c.visible;
        state_.quitting = c.quitting;
        state_.close_question = c.close_question;
        shell_.tray_host = false;
        shell_.calls.clear();
        fs::remove(data_dir() / "logs" / "vo.log");
        events.tray_host_changed(false);
        EXPECT_EQ(shell_.calls, c.calls);
        EXPECT_EQ(log_messages(), (std::vector<std::string>{"khong co khay he thong: bam dong se thu nho cua so"}));
    }
}

TEST_F(CloseFlow, ACloseClickReadsTheSettingsOnce) {
    for (bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "hidden to the tray" : "closing");
        // Each case as a fresh process would have it: no notice sent, none recently.
        state_.tray_notice_sent = false;
        clock_.advance(std::chrono::seconds(5));
        state_.close_question = 0;
        fs::remove(settings_file());
        use_settings(tray);
        SettingsFileOpens opens(data_dir());
        // The first click also stores the placement; the save looks once at the file it
        // replaces, so that one that did not load is kept aside.
        on_main_close_requested(app);
        EXPECT_EQ(opens.take(), 2);
        ASSERT_TRUE(load_settings(paths_).window.has_value());
        opens.take();
        // The placement is stored already: the click's one load is all.
        state_.close_question = 0;
        on_main_close_requested(app);
        EXPECT_EQ(opens.take(), 1);
    }
}

TEST_F(CloseFlow, TrayNoticeSkippedBySettingsIsNeverRetried) {
    use_settings(true, false);
    on_main_close_requested(app);
    use_settings(true, true);
    on_main_close_requested(app);
    EXPECT_TRUE(shell_.notifications.empty());
    EXPECT_EQ(count(shell_.calls, "hide main"), 2);
}

TEST_F(CloseFlow, ClosingTwiceQuicklyStartsOneHandshake) {
    runner_reporting(3);
    on_main_close_requested(app);
    shell_.size = Size{1000, 700};
    on_main_close_requested(app);
    EXPECT_EQ(shell_.thread_names(), std::vector<std::string>{"close-handshake"});
    EXPECT_EQ(count(shell_.calls, "hide main"), 1);
    // The second press still stored the placement.
    EXPECT_EQ(load_settings(paths_).window->width, 1000u);
    run_threads();
    EXPECT_EQ(asks_before_stop(), 1);
}

TEST_F(CloseFlow, QuitRunsOnceAndExitsWithZero) {
    runner_reporting(0);
    quit_app(app);
    quit_app(app);
    EXPECT_EQ(shell_.calls, Calls{"hide main"});
    EXPECT_EQ(run_threads(), std::vector<std::string>{"quit"});
    EXPECT_EQ(runner_requests("POST /vo/tat "), 1);
    EXPECT_EQ(shell_.calls, (Calls{"hide main", "exit 0"}));
}

TEST_F(CloseFlow, TrayItemsShowTheWindowAndQuitThroughTheCloseFlow) {
    runner_reporting(3);
    shell_.visible = false;
    on_tray_item(app, kTrayOpen);
    EXPECT_TRUE(shell_.visible);
    EXPECT_TRUE(shell_.threads.empty());

    shell_.calls.clear();
    shell_.visible = false;
    state_.open_profiles = 3;
    on_tray_item(app, kTrayQuit);
    EXPECT_EQ(shell_.calls, (Calls{"unminimize main", "show main", "focus main"}));
    run_threads();
    EXPECT_GE(index_of(shell_.calls_copy(), "emit xin-dong 3"), 3);

    shell_.calls.clear();
    on_tray_item(app, "khac");
    EXPECT_TRUE(shell_.calls.empty());
}

TEST_F(CloseFlow, RestartCommandStopsTheRunnerAndNeverReplies) {
    runner_reporting(0);
    state_.close_question = 1;  // a question left open does not hold a restart back
    auto reply = cmd_restart(app, nullptr);
    EXPECT_EQ(reply.kind, CommandReply::Kind::None);
    EXPECT_TRUE(state_.quitting);
    EXPECT_EQ(runner_requests("POST /vo/tat "), 1);
    EXPECT_EQ(shell_.restarts, 1);
    EXPECT_TRUE(decide_close(app));
}

TEST_F(CloseFlow, WindowGoneOrApplicationExitingStopsTheRunnerOnce) {
    runner_reporting(0);
    on_main_destroyed(app);
    on_app_exit(app);
    EXPECT_EQ(runner_requests("POST /vo/tat "), 1);
    EXPECT_EQ(shell_.calls, Calls{"exit 0"});
}

// The desktop session keeps a keep-awake lock until it notices that the shell's connection is
// gone; every way the shell ends gives it back at once, and a watchdog pass still under way
// takes nothing new.
class EndOfShell : public AppRunnerFixture {};

TEST_F(EndOfShell, EveryEndGivesBackTheSessionLockAndKeepAwakeSwitchesNoMore) {
    target_.keep_awake = std::vector<std::string>{"/bin/true"};
    struct Case {
        const char* name;
        std::function<void(App&)> end;
    };
    const Case cases[] = {
        {"quit", [](App& a) { quit_app(a); }},
        {"restart command", [](App& a) { (void)cmd_restart(a, nullptr); }},
        {"main window destroyed", [](App& a) { on_main_destroyed(a); }},
        {"application exit", [](App& a) { on_app_exit(a); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedState state;
        RunnerLink link{config_, target_, paths_, state, clock_, reports_};
        App a{config_, target_, env_, paths_, shell_, shell_, link, state, clock_, {"morvessin"}};
        RecordingSessionInhibitor session;
        link.keep_awake().also_hold(session);
        link.keep_awake().set(true);
        c.end(a);
        for (auto& t : std::exchange(shell_.threads, {})) t.second();
        link.keep_awake().set(false);
        link.keep_awake().set(true);
        EXPECT_EQ(session.calls(), (std::vector<std::string>{std::string("hold ") + kKeepAwakeReason, "release"}));
    }
}

}  // namespace
}  // namespace vo::testing
