/*
 * Tests how the compiled capability files decide which commands and events a web page may use. A
 * Caller carries the window label, the view's address and the relay's origin; is_granted checks
 * one command for it, and granted_commands collects every command it passes. A page qualifies only
 * through the local page origin or an https origin on the product's domain, and any mismatch of
 * window, scheme, host, port or between the two addresses yields nothing. CommittedAddress
 * supplies the address a page is judged on while it navigates, and parse_capabilities validates
 * the files after substituting the domain.
 */
#include "core/permissions.h"

#include <set>

#include "fixtures.h"

namespace vo::testing {
namespace {

// These commands are granted only to the local page; pages on the domain get every other command.
const std::set<std::string> kLocalOnly{"ds_ten_mien", "luu_ten_mien", "tin_vo"};

// Runs every known command through is_granted, so the result is the caller's full grant set, empty
// when it has none.
std::set<std::string> granted_commands(const ShellConfig& config, const Caller& caller) {
    std::set<std::string> out;
    for (auto name : command_names())
        if (is_granted(config.capabilities, caller, name)) out.insert(std::string(name));
    return out;
}

// The local page must receive every command. Both a direct subdomain and a nested one must receive
// all but the local-only three.
TEST(CompiledCapabilities, GrantTheDocumentedCommands) {
    ShellConfig config = test_config();
    std::set<std::string> all(command_names().begin(), command_names().end());
    std::set<std::string> center;
    for (const auto& n : all)
        if (!kLocalOnly.count(n)) center.insert(n);
    // This pins the number of remote-visible commands, so adding a command without deciding where
    // it is exposed fails here.
    EXPECT_EQ(center.size(), 14u);

    // Fields are window label, view address, relay origin; here all three agree with each other.
    Caller local{"main", "vo://localhost/khoi-dong.html", "vo://localhost"};
    Caller app{"main", "https://app.morvessin.test/", "https://app.morvessin.test"};
    Caller deep{"main", "https://a.b.morvessin.test/x?y", "https://a.b.morvessin.test"};
    EXPECT_EQ(granted_commands(config, local), all);
    EXPECT_EQ(granted_commands(config, app), center);
    EXPECT_EQ(granted_commands(config, deep), center);
    // kCoreDefault and kStartDragging are checked apart from command_names, and every accepted
    // caller must hold both.
    for (const Caller* c : {&local, &app, &deep}) {
        EXPECT_TRUE(is_granted(config.capabilities, *c, kCoreDefault));
        EXPECT_TRUE(is_granted(config.capabilities, *c, kStartDragging));
    }
}

// Each case breaks exactly one condition of an accepted caller. Every one of them must get no
// command, not even kCoreDefault.
TEST(Permissions, CallersThatGetNothing) {
    ShellConfig config = test_config();
    struct Case {
        const char* name;
        Caller caller;
    };
    // The port cases show that an explicit port never matches, even 443's neighbour 8443 on an
    // otherwise valid host. The lookalike host fails because the domain must follow a dot.
    const Case cases[] = {
        {"update window, local page", {"cap-nhat", "vo://localhost/cap-nhat.html", "vo://localhost"}},
        {"update window, center page", {"cap-nhat", "https://app.morvessin.test/", "https://app.morvessin.test"}},
        {"bare domain", {"main", "https://morvessin.test/", "https://morvessin.test"}},
        {"explicit port", {"main", "https://app.morvessin.test:8443/", "https://app.morvessin.test:8443"}},
        {"explicit port on a subdomain", {"main", "https://x.morvessin.test:8443/", "https://x.morvessin.test:8443"}},
        {"explicit port on the bare domain", {"main", "https://morvessin.test:8443/", "https://morvessin.test:8443"}},
        {"http page on the domain", {"main", "http://app.morvessin.test/", "http://app.morvessin.test"}},
        {"foreign origin", {"main", "https://example.com/", "https://example.com"}},
        {"lookalike host", {"main", "https://evilmorvessin.test/", "https://evilmorvessin.test"}},
        {"localhost over https is not the local page origin", {"main", "https://localhost/", "https://localhost"}},
        {"localhost over http", {"main", "http://localhost/khoi-dong.html", "http://localhost"}},
        {"another host on the page scheme", {"main", "vo://evil/khoi-dong.html", "vo://evil"}},
        {"opaque origin (sandboxed document)", {"main", "https://app.morvessin.test/", "null"}},
        {"data document", {"main", "data:text/html,x", "null"}},
        {"blob document", {"main", "blob:https://app.morvessin.test/1", "https://app.morvessin.test"}},
        {"about:blank", {"main", "about:blank", "https://app.morvessin.test"}},
        // The relay and the view disagree while the view moves to another document: neither
        // the old page nor the new address may speak for the other.
        {"remote document, view already local", {"main", "vo://localhost/khoi-dong.html", "https://app.morvessin.test"}},
        {"local document, view already remote", {"main", "https://app.morvessin.test/", "vo://localhost"}},
        {"no relay origin", {"main", "vo://localhost/khoi-dong.html", ""}},
        {"no view address", {"main", "", "vo://localhost"}},
    };
    // SCOPED_TRACE names the failing case, since all cases share one pair of assertions.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(granted_commands(config, c.caller).empty());
        EXPECT_FALSE(is_granted(config.capabilities, c.caller, kCoreDefault));
    }
}

// may_hear_events looks only at the window label and page address. The "cap-nhat" window hears
// nothing even on the local page, because no capability lists that window.
TEST(Permissions, EventsReachOnlyPagesWithACapability) {
    ShellConfig config = test_config();
    EXPECT_TRUE(may_hear_events(config.capabilities, "main", "vo://localhost/khoi-dong.html"));
    EXPECT_TRUE(may_hear_events(config.capabilities, "main", "https://x.morvessin.test/a"));
    EXPECT_FALSE(may_hear_events(config.capabilities, "main", "https://example.com/"));
    EXPECT_FALSE(may_hear_events(config.capabilities, "main", "about:blank"));
    EXPECT_FALSE(may_hear_events(config.capabilities, "cap-nhat", "vo://localhost/cap-nhat.html"));
}

// CommittedAddress starts empty and adopts the view's address only on Committed. Started and
// Redirected leave the judged address as it was, so the old document keeps its own rights until
// the new one commits.
TEST(Permissions, PagesAreJudgedOnTheDocumentThatCommitted) {
    using Stage = CommittedAddress::Stage;
    // center matches a capability pattern. other_port differs only by its port, so it matches
    // none.
    const std::string center = "https://app.morvessin.test/";
    const std::string other_port = "https://app.morvessin.test:8443/";
    struct Step {
        Stage stage;
        std::string view_uri;  // the view's own address at that event
        std::string judged;    // the address calls and events are judged on after it
    };
    // A page without a capability leaves for the center through a redirect: until the center
    // commits, the old page still runs and is judged as itself, whatever the view's address.
    const Step steps[] = {
        {Stage::Started, other_port, ""},
        {Stage::Committed, other_port, other_port},
        {Stage::Finished, other_port, other_port},
        {Stage::Started, "https://chuyen.morvessin.test:8443/", other_port},
        {Stage::Redirected, center, other_port},
        {Stage::Committed, center, center},
        {Stage::Finished, center, center},
        // And back: the center's document keeps its own rights until the other one commits.
        {Stage::Started, other_port, center},
        {Stage::Committed, other_port, other_port},
    };
    ShellConfig config = test_config();
    // A fresh CommittedAddress judges the empty address, which is why the first Started step
    // expects an empty string.
    CommittedAddress address;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.view_uri + " -> " + s.judged);
        address.on_load(s.stage, s.view_uri);
        EXPECT_EQ(address.uri(), s.judged);
        // Events are allowed exactly when the judged address is the center page, never merely
        // because the view's address is.
        EXPECT_EQ(may_hear_events(config.capabilities, "main", address.uri()), s.judged == center);
    }
}

// parse_capabilities takes named file texts, the domain and the known command list. It replaces
// {domain} in remote patterns and reports the first problem as an error string prefixed with
// capabilities/ and the file name.
TEST(CapabilityFiles, SubstituteTheDomainAndRejectMistakes) {
    // This builds the permissions list body as quoted names joined by commas, for example "a","b",
    // so each file below can grant every command.
    const std::string all_commands = [] {
        std::string s;
        for (auto n : command_names()) s += (s.empty() ? "\"" : ",\"") + std::string(n) + "\"";
        return s;
    }();
    // Wraps a body with identifier "c" and the "main" window, so each case varies only what it
    // tests.
    auto file = [&](const std::string& body) { return R"({"identifier":"c","windows":["main"],)" + body + "}"; };
    const std::string good = file(R"("remote":["https://app.{domain}","https://*.{domain}"],"permissions":[)" +
                                  all_commands + "]");
    // The good file grants all commands to two remote patterns. That satisfies both the per-file
    // checks and the check that every command is granted somewhere.
    auto parsed = parse_capabilities({{"c.json", good}}, "morvessin.test", command_names());
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ((*parsed)[0].remote, (std::vector<std::string>{"https://app.morvessin.test", "https://*.morvessin.test"}));

    struct Case {
        const char* name;
        std::vector<std::string> texts;
        const char* error;
    };
    // grants alone applies to no page; perms adds local:true so a file with it passes the page
    // check.
    const std::string grants = R"("permissions":[)" + all_commands + "]";
    const std::string perms = R"("local":true,)" + grants;
    // Per-file errors name the file. The checks that span all files, every command granted and at
    // least one file, carry only the capabilities: prefix. In the duplicate case the second file,
    // f1.json, is the one blamed.
    const Case cases[] = {
        {"not JSON", {"{"}, "capabilities/f0.json: not a JSON object"},
        {"misspelt key", {file(R"("local":true,"permision":[])")}, "capabilities/f0.json: unknown key \"permision\""},
        {"unknown command", {file(R"("local":true,"permissions":["tin_vo","tin_vo2"])")},
         "capabilities/f0.json: unknown permission \"tin_vo2\""},
        {"pattern off the domain", {file(R"("remote":["https://*.example.com"],)" + grants)},
         "capabilities/f0.json: remote origin pattern \"https://*.example.com\" is not an https origin on the "
         "product's domain \"morvessin.test\""},
        {"http pattern", {file(R"("remote":["http://app.{domain}"],)" + grants)},
         "capabilities/f0.json: remote origin pattern \"http://app.morvessin.test\" is not an https origin on the "
         "product's domain \"morvessin.test\""},
        {"pattern with a path", {file(R"("remote":["https://app.{domain}/"],)" + grants)},
         "capabilities/f0.json: remote origin pattern \"https://app.morvessin.test/\" is not an https origin on the "
         "product's domain \"morvessin.test\""},
        {"no page at all", {file(grants)},
         "capabilities/f0.json: applies to no page: neither local nor any remote origin"},
        {"no window", {R"({"identifier":"c","windows":[],)" + perms + "}"}, "capabilities/f0.json: \"windows\" names no window"},
        {"same identifier twice", {file(perms), file(perms)},
         "capabilities/f1.json: identifier \"c\" is used twice"},
        {"a command nobody grants", {file(R"("local":true,"permissions":["tin_vo"])")},
         "capabilities: command \"nang_luc_vo\" is granted by no capability"},
        {"no files", {}, "capabilities: no capability files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        // Files are named f0.json, f1.json, and so on in order, which is the name the expected
        // errors cite.
        for (size_t i = 0; i < c.texts.size(); ++i) names.push_back("f" + std::to_string(i) + ".json");
        std::vector<EmbeddedFile> files;
        for (size_t i = 0; i < c.texts.size(); ++i) files.push_back({names[i], c.texts[i]});
        auto r = parse_capabilities(files, "morvessin.test", command_names());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
}

// The wildcard needs a non-empty label before the domain, https, and no port. The bare domain, an
// empty label, a glued prefix, port 444, http and a path that only ends in the domain all fail.
TEST(CapabilityFiles, WildcardPatternMatchesSubdomainsOnly) {
    const char* p = "https://*.morvessin.test";
    EXPECT_TRUE(origin_matches_pattern(p, "https://a.morvessin.test"));
    EXPECT_TRUE(origin_matches_pattern(p, "https://a.b.morvessin.test"));
    EXPECT_FALSE(origin_matches_pattern(p, "https://morvessin.test"));
    EXPECT_FALSE(origin_matches_pattern(p, "https://.morvessin.test"));
    EXPECT_FALSE(origin_matches_pattern(p, "https://amorvessin.test"));
    EXPECT_FALSE(origin_matches_pattern(p, "https://a.morvessin.test:444"));
    EXPECT_FALSE(origin_matches_pattern(p, "http://a.morvessin.test"));
    EXPECT_FALSE(origin_matches_pattern(p, "https://evil.com/.morvessin.test"));
}

}  // namespace
}  // namespace vo::testing

namespace vo::testing {
namespace {

// The files as compiled into this build, with this build's domain, pass the start-up check.
TEST(CompiledCapabilities, PassTheStartUpCheck) {
    // This runs the same check start-up runs, on the files built into the binary with the build's
    // own domain, and expects exactly two capabilities.
    auto config = load_embedded_config(command_names());
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->capabilities.size(), 2u);
}

}  // namespace
}  // namespace vo::testing
