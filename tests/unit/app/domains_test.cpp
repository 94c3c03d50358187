/*
 * Checks which origins the shell accepts for its center and backups, and the two commands that
 * list and store them. is_allowed_origin accepts an exact https origin whose host passes
 * is_subdomain_host, after trimming spaces. candidate_origins builds the ordered list from the
 * settings' center, the default and the backups. ds_ten_mien and luu_ten_mien, called through
 * dispatch from the local page, apply the same rules to what they return, trust or write to the
 * settings file.
 */
#include "core/domains.h"

#include "app/dispatch.h"
#include "core/capabilities.h"
#include "core/settings.h"
#include "fixtures.h"

namespace vo::testing {
namespace {

// Every check here takes this domain and default origin as arguments.
constexpr const char* kDomain = "morvessin.test";
constexpr const char* kDefault = "https://app.morvessin.test";

TEST(AllowedOrigin, Table) {
    struct Case {
        const char* text;
        bool allowed;
    };
    const Case cases[] = {
        {"https://app.morvessin.test", true},
        {"  https://app.morvessin.test\t\n", true},
        {"\xE2\x80\x83https://b.morvessin.test\xC2\xA0", true},  // Unicode spaces around
        {"https://a.b.morvessin.test", true},                   // two-level subdomain
        {"https://x-1.morvessin.test", true},
        {"https://app.morvessin.test/", false},
        {"https://app.morvessin.test:443", false},
        {"https://app.morvessin.test/path", false},
        {"HTTPS://app.morvessin.test", false},
        {"http://app.morvessin.test", false},
        {"https://morvessin.test", false},  // the bare domain
        {"https://APP.morvessin.test", false},
        {"https://app.MORVESSIN.test", false},
        {"https://evilmorvessin.test", false},
        {"https://morvessin.test.evil.com", false},
        {"wss://app.morvessin.test", false},
        {"", false},
        // Texts that end with the domain but name another host when parsed as an address.
        {"https://evil.com?.morvessin.test", false},
        {"https://evil.com#.morvessin.test", false},
        {"https://evil.com\\.morvessin.test", false},
        {"https://evil.com:1@x.morvessin.test", false},
        {"https://.morvessin.test", false},
        {"https://a..morvessin.test", false},
        {"https://a b.morvessin.test", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_allowed_origin(c.text, kDefault, kDomain), c.allowed);
    }
}

// Backup origins and the capability pattern "https://*.<domain>" admit the same hosts.
TEST(SubdomainHost, OneRuleForBackupsAndCapabilityPatterns) {
    struct Case {
        const char* host;
        bool under;
    };
    const Case cases[] = {
        {"app.morvessin.test", true},
        {"a.b-c.morvessin.test", true},
        {"morvessin.test", false},
        {"evilmorvessin.test", false},
        {"morvessin.test.evil.com", false},
        {".morvessin.test", false},
        {"a..morvessin.test", false},
        {"App.morvessin.test", false},
        {"app.morvessin.test.", false},
        {"app.morvessin.test:8443", false},
        {"u@app.morvessin.test", false},
        {"", false},
    };
    // For each host the three checks must agree; a trailing dot, a port, a user part, an empty
    // label or an uppercase letter fails all three.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(is_subdomain_host(c.host, kDomain), c.under);
        const std::string origin = std::string("https://") + c.host;
        EXPECT_EQ(origin_matches_pattern("https://*.morvessin.test", origin), c.under);
        EXPECT_EQ(is_allowed_origin(origin, kDefault, kDomain), c.under);
    }
}

TEST(CandidateOrigins, Table) {
    struct Case {
        const char* name;
        std::string center;
        std::vector<std::string> backups;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no settings", "", {}, {kDefault}},
        {"in use equals the default", kDefault, {}, {kDefault}},
        {"in use only spaces", "   ", {"https://b.morvessin.test"}, {kDefault, "https://b.morvessin.test"}},
        {"in use first, trimmed", " https://c.morvessin.test ", {}, {"https://c.morvessin.test", kDefault}},
        {"backups differing only by spaces", "",
         {"https://b.morvessin.test", " https://b.morvessin.test  "}, {kDefault, "https://b.morvessin.test"}},
        {"refused entries dropped, order kept", "http://c.morvessin.test",
         {"https://z.morvessin.test", "https://evil.com", "https://a.morvessin.test", kDefault},
         {kDefault, "https://z.morvessin.test", "https://a.morvessin.test"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellSettings s;
        s.center = c.center;
        s.backup_domains = c.backups;
        EXPECT_EQ(candidate_origins(s, kDefault, kDomain), c.expected);
    }
}

// Calls go through dispatch as the local page, so they pass the same permission and argument
// checks as the bridge; stored() rereads the backups from disk.
class DomainCommands : public AppFixture {
protected:
    Caller local_page() const { return {"main", "vo://localhost/khoi-dong.html", "vo://localhost"}; }
    CommandReply call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        return dispatch(app_, local_page(), name, args);
    }
    std::vector<std::string> stored() { return load_settings(paths_).backup_domains; }
};

// The reply is the candidate list, and the trusted hosts are their host names in the same order,
// so the refused evil.com appears in neither.
TEST_F(DomainCommands, ListDomainsGivesTheCandidatesAndTrustsEachHost) {
    ShellSettings s;
    s.center = "https://c.morvessin.test";
    s.backup_domains = {"https://b.morvessin.test", "https://evil.com"};
    ASSERT_TRUE(save_settings(paths_, s));
    auto r = call("ds_ten_mien");
    ASSERT_EQ(r.kind, CommandReply::Kind::Value);
    EXPECT_EQ(r.value.dump(), R"(["https://c.morvessin.test","https://app.morvessin.test","https://b.morvessin.test"])");
    EXPECT_EQ(shell_.trusted_hosts,
              (std::vector<std::string>{"c.morvessin.test", "app.morvessin.test", "b.morvessin.test"}));
}

// A settings file that does not parse counts as defaults, leaving only the default origin.
TEST_F(DomainCommands, ListDomainsWithAnUnreadableFileGivesTheDefaultAlone) {
    write_text(settings_file(), "{not json");
    EXPECT_EQ(call("ds_ten_mien").value.dump(), R"(["https://app.morvessin.test"])");
}

TEST_F(DomainCommands, SaveDomainsKeepsFiveAllowedTrimmedEntriesWithDuplicates) {
    nlohmann::json origins = {" https://a.morvessin.test ", "http://b.morvessin.test", "https://a.morvessin.test",
                         "https://c.morvessin.test",   "https://evil.com",        "https://d.morvessin.test",
                         "https://e.morvessin.test",   "https://f.morvessin.test"};
    auto r = call("luu_ten_mien", {{"ds", origins}});
    ASSERT_EQ(r.kind, CommandReply::Kind::Value);
    EXPECT_TRUE(r.value.is_null());
    EXPECT_EQ(stored(), (std::vector<std::string>{"https://a.morvessin.test", "https://a.morvessin.test",
                                                  "https://c.morvessin.test", "https://d.morvessin.test",
                                                  "https://e.morvessin.test"}));
}

// Trimming gives a and the http entry is dropped, so the result equals the stored list and nothing
// is written.
TEST_F(DomainCommands, SaveDomainsWritesNothingWhenTheListIsUnchanged) {
    ShellSettings s;
    s.node_id = "n";
    s.backup_domains = {"https://a.morvessin.test"};
    ASSERT_TRUE(save_settings(paths_, s));
    // Unknown keys vanish on any save: their survival shows the file was not written.
    write_text(settings_file(), read_text(settings_file()).substr(0, 1) + "\"la\":1," + read_text(settings_file()).substr(1));
    std::string before = read_text(settings_file());
    EXPECT_EQ(call("luu_ten_mien", {{"ds", {"  https://a.morvessin.test", "http://x.morvessin.test"}}}).kind,
              CommandReply::Kind::Value);
    EXPECT_EQ(read_text(settings_file()), before);
}

// An empty list differs from the one stored backup, so the file is rewritten with no backups.
TEST_F(DomainCommands, SaveDomainsWithAnEmptyListClearsTheBackups) {
    ShellSettings s;
    s.node_id = "n";
    s.backup_domains = {"https://a.morvessin.test"};
    ASSERT_TRUE(save_settings(paths_, s));
    call("luu_ten_mien", {{"ds", nlohmann::json::array()}});
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(load_settings(paths_).node_id, "n");  // other keys survive
}

// Saving onto a directory fails, and its OS error text, os error 21, becomes the command's error.
TEST_F(DomainCommands, SaveDomainsSaveFailureIsTheCommandsError) {
    fs::create_directories(settings_file());  // a folder where the file should be
    auto r = call("luu_ten_mien", {{"ds", {"https://a.morvessin.test"}}});
    ASSERT_EQ(r.kind, CommandReply::Kind::Error);
    EXPECT_EQ(r.error, "Is a directory (os error 21)");
}

}  // namespace
}  // namespace vo::testing
