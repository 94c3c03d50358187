/*
 * Checks the bridge between page scripts and the shell's commands. parse_bridge_call turns the
 * relay's JSON text into either a named command with arguments or a window-drag request, and it
 * refuses bad shapes, deep nesting and oversized text. dispatch and run_bridge_call then check the
 * name against the command table, the caller's page against the command's grant, and the
 * arguments, all before any handler runs. Replies go back as text through bridge_answer or
 * encode_reply, and encode_reply also carries deferred work that answers through a sink.
 */
#include "app/dispatch.h"

#include <functional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "app/command_table.h"
#include "core/settings.h"
#include "fixtures.h"

namespace vo::testing {
namespace {

// Each caller is a window label, the view's URL and the origin the relay reported: the local start
// page, the center at the default origin, and an unrelated site.
class Dispatch : public AppFixture {
protected:
    const Caller local_{"main", "vo://localhost/khoi-dong.html", "vo://localhost"};
    const Caller center_{"main", "https://app.morvessin.test/", "https://app.morvessin.test"};
    const Caller stranger_{"main", "https://example.com/", "https://example.com"};
};

// nlohmann::json keeps object keys sorted, so the info reply dumps as ban, he, kt; the job list is
// an array and keeps its order.
TEST_F(Dispatch, ShellInformationRepliesWithSortedKeys) {
    auto info_reply = dispatch(app_, local_, "tin_vo", nlohmann::json::object());
    EXPECT_EQ(info_reply.value.dump(), R"({"ban":"0.1.43","he":"linux","kt":"x86_64"})");
    // The center's own view of the shell: four jobs, in order, and no architecture.
    for (const Caller* c : {&local_, &center_}) {
        // The local page and the center get the same capability reply.
        auto caps_reply = dispatch(app_, *c, "nang_luc_vo", nullptr);
        EXPECT_EQ(caps_reply.value.dump(),
                  R"({"ban":"0.1.43","he":"linux","viec":["cai_dat","dat_cai_dat","thong_bao","hien_cua_so"]})");
    }
}

// Every refusal leaves the settings file absent, so luu_ten_mien's handler cannot have run. Names
// are matched exactly, so a change of case or a trailing space misses, and the message quotes the
// name as sent; a null required key counts as missing.
TEST_F(Dispatch, BridgeRejectsBeforeAnyHandlerRuns) {
    struct Case {
        const char* name;
        Caller caller;
        std::string command;
        nlohmann::json args;
        std::string error;
    };
    const nlohmann::json save_args = {{"ds", {"https://a.morvessin.test"}}};
    const Case cases[] = {
        {"unknown name", local_, "khong_co", save_args, "command khong_co not found"},
        {"names match byte for byte", local_, "Luu_ten_mien", save_args, "command Luu_ten_mien not found"},
        {"trailing space", local_, "luu_ten_mien ", save_args, "command luu_ten_mien  not found"},
        {"center may not store origins", center_, "luu_ten_mien", save_args,
         "command luu_ten_mien not allowed on this page"},
        {"other origins get nothing", stranger_, "luu_ten_mien", save_args,
         "command luu_ten_mien not allowed on this page"},
        {"missing argument", local_, "luu_ten_mien", nlohmann::json::object(),
         "invalid args `ds` for command `luu_ten_mien`: missing required key ds"},
        {"null required argument", local_, "luu_ten_mien", {{"ds", nullptr}},
         "invalid args `ds` for command `luu_ten_mien`: missing required key ds"},
        {"mistyped argument", local_, "luu_ten_mien", {{"ds", "https://a.morvessin.test"}},
         "invalid args `ds` for command `luu_ten_mien`: expected an array of strings"},
        {"array with a number", local_, "luu_ten_mien", {{"ds", {"https://a.morvessin.test", 1}}},
         "invalid args `ds` for command `luu_ten_mien`: expected an array of strings"},
        {"arguments not an object", local_, "luu_ten_mien", nlohmann::json::array(),
         "invalid args for command luu_ten_mien: expected an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = dispatch(app_, c.caller, c.command, c.args);
        ASSERT_EQ(r.kind, CommandReply::Kind::Error);
        EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(fs::exists(settings_file()));  // luu_ten_mien's handler never ran
    }
    // The same call from the local page does run.
    EXPECT_EQ(dispatch(app_, local_, "luu_ten_mien", save_args).kind, CommandReply::Kind::Value);
    EXPECT_TRUE(fs::exists(settings_file()));
}

TEST_F(Dispatch, CenterIsRefusedTheLocalCommandsWithoutSideEffects) {
    for (const char* name : {"tin_vo", "ds_ten_mien"}) {
        auto r = dispatch(app_, center_, name, nlohmann::json::object());
        EXPECT_EQ(r.error, std::string("command ") + name + " not allowed on this page");
    }
    // ds_ten_mien's handler records trusted hosts, so an empty list shows it never ran.
    EXPECT_TRUE(shell_.trusted_hosts.empty());
}

// The route the bridge takes for a drag region's press: the relay's message, then the judge.
TEST_F(Dispatch, WindowDragOnlyForPagesGrantedIt) {
    struct Case {
        const char* name;
        Caller caller;
        bool allowed;
    };
    // Granted: the center and its https subdomains, and the local page, in the main window.
    // Refused: another origin, plain http, another window label, a relay origin that differs from
    // the view's, and the opaque origin null.
    const Case cases[] = {
        {"center page", center_, true},
        {"center subdomain", {"main", "https://a.b.morvessin.test/x", "https://a.b.morvessin.test"}, true},
        {"local page", local_, true},
        {"foreign origin", stranger_, false},
        {"http page on the domain", {"main", "http://app.morvessin.test/", "http://app.morvessin.test"}, false},
        {"another window", {"cap-nhat", "vo://localhost/cap-nhat.html", "vo://localhost"}, false},
        {"relay and view disagree", {"main", "vo://localhost/khoi-dong.html", "https://app.morvessin.test"}, false},
        {"sandboxed document", {"main", "https://app.morvessin.test/", "null"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so each case sees only its own drag.
        shell_.calls.clear();
        // The drag message carries only the relay's origin; the caller supplies the view and
        // window to judge it against.
        auto call = parse_bridge_call(nlohmann::json{{"drag", true}, {"origin", c.caller.relay_origin}}.dump());
        ASSERT_TRUE(call);
        auto r = run_bridge_call(app_, c.caller, *call);
        if (c.allowed) {
            EXPECT_EQ(r.kind, CommandReply::Kind::Value);
            EXPECT_TRUE(r.value.is_null());
            EXPECT_EQ(shell_.calls, std::vector<std::string>{"drag main"});
        } else {
            EXPECT_EQ(r.error, "window drag not allowed on this page");
            EXPECT_TRUE(shell_.calls.empty());
        }
    }
    // No command reaches it by name, whatever a page calls.
    for (const char* name : {"keo", "core:window:allow-start-dragging"}) {
        EXPECT_EQ(dispatch(app_, center_, name, nullptr).error, std::string("command ") + name + " not found");
    }
    EXPECT_TRUE(shell_.calls.empty());
}

// A call needs a string origin and either a string command, with args left null when absent, or
// drag set to true and no command; drag false next to a command is refused as well.
TEST(BridgeMessages, CallsAndAnswers) {
    auto call = parse_bridge_call(R"({"command":"luu_ten_mien","args":{"ds":[]},"origin":"vo://localhost"})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->command, "luu_ten_mien");
    EXPECT_EQ(call->args.dump(), R"({"ds":[]})");
    EXPECT_EQ(call->origin, "vo://localhost");
    EXPECT_TRUE(parse_bridge_call(R"({"command":"tin_vo","origin":"vo://localhost"})")->args.is_null());
    auto drag = parse_bridge_call(R"({"drag":true,"origin":"https://app.morvessin.test"})");
    ASSERT_TRUE(drag);
    EXPECT_TRUE(drag->window_drag);
    EXPECT_EQ(drag->origin, "https://app.morvessin.test");
    EXPECT_FALSE(call->window_drag);
    for (const char* bad : {"", "[]", R"({"command":"tin_vo"})", R"({"command":1,"origin":"x"})",
                            R"({"command":"a","origin":null})", R"({"drag":true})",
                            R"({"drag":1,"origin":"vo://localhost"})",
                            R"({"drag":false,"command":"tin_vo","origin":"vo://localhost"})",
                            R"({"drag":true,"command":"tin_vo","origin":"vo://localhost"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_bridge_call(bad));
    }
    EXPECT_EQ(bridge_answer(CommandReply::ok()), R"({"value":null})");
    // Object keys keep their insertion order in the answer, and invalid UTF-8 is replaced by
    // U+FFFD rather than failing the dump.
    EXPECT_EQ(bridge_answer(CommandReply::ok({{"b", 1}, {"a", 2}})), R"({"value":{"b":1,"a":2}})");
    EXPECT_EQ(bridge_answer(CommandReply::fail("hong \xff")), "{\"error\":\"hong \xEF\xBF\xBD\"}");
}

// The desktop forwards what it gets: every kind of reply arrives as the relay's text, a late one
// through the sink, and a throw while late work starts still answers the call.
TEST(BridgeMessages, RepliesReachTheDesktopEncoded) {
    auto now = encode_reply(CommandReply::ok(nlohmann::ordered_json{{"b", 1}, {"a", 2}}));
    EXPECT_EQ(now.when, BridgeReply::When::Now);
    EXPECT_EQ(now.text, R"({"value":{"b":1,"a":2}})");
    EXPECT_EQ(encode_reply(CommandReply::fail("hong")).text, R"({"error":"hong"})");
    EXPECT_EQ(encode_reply(CommandReply::none()).when, BridgeReply::When::Never);

    struct Case {
        const char* name;
        std::function<void(ReplySink)> start;
        std::vector<std::string> answers;
    };
    const Case cases[] = {
        {"answers", [](ReplySink sink) { sink(CommandReply::ok(3)); }, {R"({"value":3})"}},
        {"fails", [](ReplySink sink) { sink(CommandReply::fail("het cho")); }, {R"({"error":"het cho"})"}},
        {"throws", [](ReplySink) { throw std::runtime_error("khong gui duoc"); }, {R"({"error":"khong gui duoc"})"}},
        {"not yet", [](ReplySink) {}, {}},
    };
    // A start that never calls its sink produces no answer at all; a throw yields one error answer
    // with the exception's message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto later = encode_reply(CommandReply::deferred(c.start));
        ASSERT_EQ(later.when, BridgeReply::When::Later);
        std::vector<std::string> got;
        ::testing::internal::CaptureStderr();
        later.start([&](std::string text) { got.push_back(std::move(text)); });
        (void)::testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.answers);
    }
}

// Arguments nested this deep: [[[...]]] inside the argument object.
std::string nested_call(size_t depth) {
    // The argument object is level 1 and each bracket pair adds one more: nested_call(3) gives
    // {"viec":[[]]}, three levels.
    std::string args = std::string(depth - 1, '[') + std::string(depth - 1, ']');
    return R"({"command":"vo_viec","args":{"viec":)" + args + R"(},"origin":"https://app.morvessin.test"})";
}

TEST(BridgeMessages, BoundsRefuseDeepAndLargeArgumentsBeforeAnyValueIsBuilt) {
    // The argument object itself is level 1: 64 levels pass, 65 do not.
    auto deepest = parse_bridge_call(nested_call(64));
    ASSERT_TRUE(deepest) << deepest.error();
    // The dump is {"viec":} plus 63 bracket pairs, 9 + 126 = 135 characters, showing the whole
    // nesting survived.
    EXPECT_EQ(deepest->args.dump().size(), std::string("{\"viec\":}").size() + 2 * 63);
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    // A string of kMaxBridgeText characters, together with the JSON around it, puts the text over
    // the limit.
    const std::string filler(kMaxBridgeText, 'a');
    const Case cases[] = {
        {"65 levels", nested_call(65), kBridgeTooDeep},
        // Copying or printing such a value would recurse this deep and end the process.
        {"100000 levels", nested_call(100000), kBridgeTooDeep},
        {"100000 open arrays, never closed", R"({"command":"a","args":)" + std::string(100000, '['), kBridgeTooDeep},
        {"over 1 MiB", R"({"command":"vo_viec","args":{"viec":")" + filler + R"("},"origin":"vo://localhost"})",
         kBridgeTextTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_bridge_call(c.text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(std::string(kBridgeTooDeep), "bridge arguments nested deeper than 64 levels");
    EXPECT_EQ(std::string(kBridgeTextTooLarge), "bridge call larger than 1 MiB of JSON text");
    // Just under the bound is an ordinary call.
    const std::string under(kMaxBridgeText - 200, 'a');
    EXPECT_TRUE(
        parse_bridge_call(R"({"command":"vo_viec","args":{"viec":")" + under + R"("},"origin":"vo://localhost"})"));
}

// The permissions are checked against the table's names, and the dispatcher looks names up in
// the same table: a name there twice would hide its second handler, and a row without a handler
// would be granted and then fail.
TEST(CommandTable, EveryNameOnceWithAHandler) {
    std::set<std::string_view> seen;
    for (const Command& c : command_table()) {
        EXPECT_TRUE(seen.insert(c.name).second) << c.name << " is in the table twice";
        EXPECT_TRUE(static_cast<bool>(c.handler)) << c.name << " has an empty handler";
        // find_command must return this very row, so a lookup reaches the first and only entry for
        // each name.
        EXPECT_EQ(find_command(c.name), &c) << c.name;
    }
}

}  // namespace
}  // namespace vo::testing
