#include "app/notifications.h"

#include <memory>
#include <optional>

#include "app/app_events.h"
#include "app/shell_jobs.h"
#include "core/settings.h"
#include "core/notification_throttle.h"
#include "fixtures.h"

namespace vo::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

TEST(NotificationThrottle, SpacingIsFiveWholeSecondsFromTheLastOneLetThrough) {
    const auto t0 = std::chrono::steady_clock::time_point(1000h);
    struct Step {
        std::chrono::milliseconds at;
        bool allowed;
    };
    // A refused notification does not move the start of the interval.
    const Step steps[] = {{0ms, true}, {1ms, false}, {3000ms, false}, {4999ms, false},
                          {5000ms, true}, {9999ms, false}, {10000ms, true}};
    NotificationThrottle throttle;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at.count());
        EXPECT_EQ(throttle.allow(t0 + s.at), s.allowed);
    }
}

class Notifications : public AppFixture {
protected:

    void set_notifications(bool on) {
        ShellSettings s;
        s.notifications_enabled = on;
        ASSERT_TRUE(save_settings(paths_, s));
    }
    // Starts the job; its reply, once the service has answered (nothing while it has not).
    std::optional<CommandReply> start_notify_job(const json& payload) {
        auto r = run_job(app_, "thong_bao", payload);
        EXPECT_EQ(r.kind, CommandReply::Kind::Later);
        auto got = std::make_shared<std::optional<CommandReply>>();
        r.later([got](CommandReply reply) { *got = std::move(reply); });
        replies_.push_back(got);
        return *got;
    }
    bool notify_job(const json& payload) {
        auto r = start_notify_job(payload);
        EXPECT_TRUE(r);
        if (!r) return false;
        EXPECT_EQ(r->kind, CommandReply::Kind::Value);
        return r->value.at("da_gui").get<bool>();
    }
    std::vector<std::shared_ptr<std::optional<CommandReply>>> replies_;
};

// A click on a notification brings a hidden, minimised window forward; the service's activation
// token, when it sent one, goes to the window before it is shown, so that a Wayland compositor
// lets it come forward.
TEST_F(Notifications, AClickBringsTheWindowForwardWithTheServicesToken) {
    using Calls = std::vector<std::string>;
    struct Case {
        const char* token;
        Calls calls;
    };
    const Case cases[] = {
        {"abc123", {"token abc123 main", "unminimize main", "show main", "focus main"}},
        {"", {"unminimize main", "show main", "focus main"}},
    };
    AppEvents events{app_, {}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        shell_.visible = false;
        shell_.minimized = true;
        shell_.calls.clear();
        events.notification_clicked(c.token);
        EXPECT_EQ(shell_.calls, c.calls);
        EXPECT_TRUE(shell_.visible);
        EXPECT_FALSE(shell_.minimized);
    }
}

TEST_F(Notifications, TwoJobsWithinFiveSecondsSendOneThenTheThirdGoesThrough) {
    EXPECT_TRUE(notify_job({{"tieu_de", "A"}, {"noi_dung", "a"}}));
    clock_.advance(4s);
    EXPECT_FALSE(notify_job({{"tieu_de", "B"}}));
    clock_.advance(1s);
    EXPECT_TRUE(notify_job({{"tieu_de", "C"}}));
    EXPECT_EQ(shell_.notifications, (std::vector<std::pair<std::string, std::string>>{{"A", "a"}, {"C", ""}}));
}

TEST_F(Notifications, SwitchedOffInSettingsSendsNothingAndStartsNoInterval) {
    set_notifications(false);
    EXPECT_FALSE(notify_job({{"tieu_de", "A"}}));
    set_notifications(true);
    EXPECT_TRUE(notify_job({{"tieu_de", "B"}}));
    ASSERT_EQ(shell_.notifications.size(), 1u);
    EXPECT_EQ(shell_.notifications[0].first, "B");
}

TEST_F(Notifications, RefusedByTheDesktopIsFalseAndStillCountsForTheSpacing) {
    shell_.notify_error = "org.freedesktop.DBus.Error.ServiceUnknown: no server";
    EXPECT_FALSE(notify_job(nullptr));
    shell_.notify_error.clear();
    EXPECT_FALSE(notify_job(nullptr));
    clock_.advance(5s);
    EXPECT_TRUE(notify_job(nullptr));
}

TEST_F(Notifications, TheReplyWaitsForTheServiceButNothingElseDoes) {
    shell_.notify_waits = true;
    auto first = start_notify_job({{"tieu_de", "A"}});
    EXPECT_FALSE(first);  // the service has not answered: no reply yet, and the job returned
    ASSERT_EQ(shell_.pending_notify.size(), 1u);
    // Meanwhile a second job is held back by the spacing and answers at once.
    auto second = start_notify_job({{"tieu_de", "B"}});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->value, (nlohmann::ordered_json{{"da_gui", false}}));
    // The service's answer, whatever it is, becomes the first job's reply.
    shell_.pending_notify[0](err("org.freedesktop.DBus.Error.NoReply: timed out"));
    ASSERT_TRUE(*replies_[0]);
    EXPECT_EQ((*replies_[0])->value, (nlohmann::ordered_json{{"da_gui", false}}));

    clock_.advance(5s);
    start_notify_job({{"tieu_de", "C"}});
    ASSERT_EQ(shell_.pending_notify.size(), 2u);
    shell_.pending_notify[1](Status{});
    ASSERT_TRUE(*replies_[2]);
    EXPECT_EQ((*replies_[2])->value, (nlohmann::ordered_json{{"da_gui", true}}));
}

TEST_F(Notifications, TitleAndBodyTakeOnlyStringMembers) {
    struct Case {
        const char* name;
        json payload;
        std::string title, body;
    };
    const Case cases[] = {
        {"number title", {{"tieu_de", 42}, {"noi_dung", "x"}}, "Morvessin", "x"},
        {"empty title kept", {{"tieu_de", ""}}, "", ""},
        {"no payload", nullptr, "Morvessin", ""},
        {"payload not an object", json::array({"a", "b"}), "Morvessin", ""},
        {"body not a string", {{"tieu_de", "T"}, {"noi_dung", false}}, "T", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock_.advance(5s);  // the last one's spacing is over
        shell_.notifications.clear();
        EXPECT_TRUE(notify_job(c.payload));
        ASSERT_EQ(shell_.notifications.size(), 1u);
        EXPECT_EQ(shell_.notifications[0], std::make_pair(c.title, c.body));
    }
}

}  // namespace
}  // namespace vo::testing
