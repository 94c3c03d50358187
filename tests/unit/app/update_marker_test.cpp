/*
 * Tests how the update status command reads the "just updated" marker file in the data directory.
 * The fixture writes the marker and asks for the status. It then checks the reply's three fields
 * (running version "hien", newer version "moi", "vua_len") and whether the file is still there
 * afterwards. A marker written by write_update_marker is shown to be reported only once.
 */
#include "app/update_commands.h"

#include <gtest/gtest.h>

#include "app/update_commands.h"
#include "fixtures.h"
#include "update/update_marker.h"

namespace vo::testing {
namespace {

class UpdateMarker : public AppFixture {
protected:
    // Runs the status command with an empty argument object. EXPECT rather than ASSERT lets the
    // test go on and compare the returned value even when the reply kind is wrong.
    nlohmann::ordered_json ask() {
        auto r = cmd_update_status(app_, nlohmann::json::object());
        EXPECT_EQ(r.kind, CommandReply::Kind::Value);
        return r.value;
    }
    void put_marker(const std::string& text) {
        fs::create_directories(data_dir());
        write_text(data_dir() / "vua-cap-nhat.txt", text);
    }
    bool marker_there() const { return fs::exists(data_dir() / "vua-cap-nhat.txt"); }
};

TEST_F(UpdateMarker, JustUpdatedOnlyWhenTheMarkerNamesTheRunningVersion) {
    struct Case {
        const char* running;
        const char* marker;  // nullptr: no marker
        const char* just_updated;
        bool left;
    };
    // A marker naming the running version is reported and removed. One naming another version
    // (0.1.44 while 0.1.43 runs) is removed without a report. Whitespace-only text, or text
    // starting with a non-UTF-8 byte, is neither reported nor removed.
    for (Case c : {Case{"0.1.44", "0.1.44\n", "0.1.44", false}, Case{"0.1.43", "0.1.44\n", "", false},
                   Case{"0.1.44", nullptr, "", false}, Case{"0.1.44", " \n\t ", "", true},
                   Case{"0.1.44", "\xFF" "0.1.44", "", true}}) {
        SCOPED_TRACE(c.marker ? c.marker : "(none)");
        config_.identity.version = c.running;
        // Each case starts without a marker, since an earlier case may have left one in place.
        fs::remove(data_dir() / "vua-cap-nhat.txt");
        if (c.marker) put_marker(c.marker);
        auto reply = ask();
        EXPECT_EQ(reply.dump(),
                  nlohmann::ordered_json({{"hien", c.running}, {"moi", ""}, {"vua_len", c.just_updated}}).dump());
        EXPECT_EQ(marker_there(), c.left);
    }
}

TEST_F(UpdateMarker, TheMarkerIsUsedOnceAndTheNewerVersionIsCopied) {
    config_.identity.version = "0.1.44";
    ASSERT_TRUE(write_update_marker(paths_, "0.1.44"));
    EXPECT_EQ(read_text(data_dir() / "vua-cap-nhat.txt"), "0.1.44");
    **state_.newer_version.lock() = "0.2.0";
    // The first ask reports the marker's version and consumes it. The second gets an empty
    // vua_len, while moi still carries the newer version copied from shared state.
    EXPECT_EQ(ask().dump(), R"({"hien":"0.1.44","moi":"0.2.0","vua_len":"0.1.44"})");
    EXPECT_EQ(ask().dump(), R"({"hien":"0.1.44","moi":"0.2.0","vua_len":""})");
}

}  // namespace
}  // namespace vo::testing
