// The attacks that updaters have shipped faults for, one row each, through the whole of an
// update: the manifest check, the download and its signature, the install. Every row is refused
// and leaves the old bundle, and everything beside it, exactly as it was.
#include <gtest/gtest.h>

#include "package_archive.h"
#include "package_server.h"
#include "update/pending_update.h"
#include "update_fixture.h"

namespace vo::testing {
namespace {

using nlohmann::json;

class UpdateAttacks : public UpdateFixture {
protected:
    UpdateAttacks() {
        write_script(bundle() / "morvessin", "echo old");
        write_text(bundle() / "only-in-old", "old");
        mark_bundle(bundle(), "0.1.43", {{"morvessin", "morvessin-bundle.json", "only-in-old"}});
        write_text(home() / "mine.txt", "the user's own file beside the bundle");
    }
    // A package that would install: the program and a marker naming `version`.
    static std::string release(const std::string& version) {
        return tar_gz({{"morvessin", AE_IFREG, "#!/bin/sh\necho " + version + "\n", 0755}, marker_entry(version)});
    }
    // The manifest offering `version` at `url`, with the signature (and the size, when given).
    void offer(const std::string& version, const std::string& url, const std::string& signature,
               std::optional<uint64_t> size = std::nullopt) {
        json m{{"version", version}, {"url", url}, {"signature", signature}};
        if (size) m["size"] = *size;
        answer(TlsPeer::reply(200, m.dump()));
    }
    // Signed as the release of `version` for `target`-`arch` signs.
    std::string sign_as(const std::string& bytes, const std::string& comment) const {
        return to_base64(minisign_signature(bytes, comment));
    }
    void serve(const std::string& package) { route("/pkg", TlsPeer::reply(200, package, "application/octet-stream")); }
    std::string pkg() const { return peer_.origin() + "/pkg"; }
    std::string http_pkg() const { return "http://app.morvessin.localhost:" + std::to_string(peer_.port()) + "/pkg"; }

    // The whole update; the step that refused it, or "installed".
    std::string update(const std::function<void(const PackageFile&)>& before_install) {
        auto u = updater();
        if (!u) return "no updater: " + u.error();
        auto offer = u->check(kLimit);
        if (!offer) return "check: " + offer.error();
        if (!*offer) return "check: no update offered";
        auto file = u->download(**offer, kLimit, [](uint64_t, std::optional<uint64_t>) {});
        if (!file) return file.error();
        if (before_install) before_install(*file);
        auto installed = u->install(*file, (*offer)->version);
        if (!installed) return installed.error();
        return "installed";
    }

    PackageServer server_;
    TlsPeer package_peer_{[this](const std::string& request) { return server_.answer(request); }};
};

TEST_F(UpdateAttacks, EveryAttackIsRefusedAndTheOldBundleStaysAsItWas) {
    const std::string arch = target_.arch_name();
    const std::string good = release("0.1.44");
    const Entry exe = release_entry(), mark = marker_entry("0.1.44");
    // Signed and offered as a genuine 0.1.44; only what the row changes is wrong.
    auto signed_package = [&](const std::string& package) {
        serve(package);
        offer("0.1.44", pkg(), sign(package));
    };
    struct Attack {
        const char* name;
        const char* fault;  // the class of fault the row models
        std::function<void()> arrange;
        std::function<void(const PackageFile&)> before_install = nullptr;
        std::string refused_by;  // the start of the refusal
    };
    const Attack attacks[] = {
        {"a payload swapped between verification and unpacking",
         "time of check to time of use: the unpacker opens the package again by name",
         // What was verified is refused at install (its marker names another version); what
         // replaces it by name would install. Only an unpack of the verified file refuses.
         [&] { signed_package(tar_gz({exe, marker_entry("0.1.42")})); },
         [&](const PackageFile& file) {
             write_text(home() / "swap.tar.gz", good);
             fs::rename(home() / "swap.tar.gz", file.path());
         },
         "install: the package holds version 0.1.42, not 0.1.44"},
        {"a replayed old signature", "a signature over the bytes alone, not over what they claim to be",
         [&] {
             const std::string old = release("0.1.42");
             serve(old);
             offer("0.1.44", pkg(), sign(old, "0.1.42"));
         },
         nullptr, "download: the package is signed as"},
        {"a downgrade", "any signed version accepted, however old",
         [&] {
             const std::string old = release("0.1.42");
             serve(old);
             offer("0.1.42", pkg(), sign(old, "0.1.42"));
         },
         nullptr, "check: no update offered"},
        {"a signature for another target", "one key for every platform, the target left unsigned",
         [&] {
             serve(good);
             offer("0.1.44", pkg(), sign_as(good, "morvessin 0.1.44 darwin-" + arch));
         },
         nullptr, "download: the package is signed as"},
        {"a manifest address that redirects to http", "redirects followed to any scheme",
         [&] {
             answer(TlsPeer::reply(302, "", "text/plain", true,
                                   "Location: http://app.morvessin.localhost:" + std::to_string(peer_.port()) +
                                       "/update/linux/" + arch + "/0.1.43\r\n"));
         },
         nullptr, "check: manifest: request failed"},
        {"a package address that redirects to http", "redirects followed to any scheme",
         [&] {
             route("/pkg", TlsPeer::reply(302, "", "text/plain", true, "Location: " + http_pkg() + "\r\n"));
             offer("0.1.44", pkg(), sign(good));
         },
         nullptr, "download: request failed"},
        {"an archive entry with ..", "path traversal on unpack",
         [&] { signed_package(tar_gz({exe, mark, {"sub/../../evil", AE_IFREG, "x"}})); }, nullptr,
         "install: a path leaving the bundle"},
        {"an archive with a symlink chain out of the bundle", "links checked one at a time, not as a chain",
         [&] {
             signed_package(tar_gz({exe, mark, {"a/b", AE_IFLNK, ".."}, {"c/d", AE_IFLNK, "../a/b"},
                                    {"esc", AE_IFLNK, "c/d/../.."}}));
         },
         nullptr, "install: a link pointing outside the bundle"},
        {"an archive with a hard link", "a hard link to a file outside, written through",
         [&] { signed_package(tar_gz({exe, mark, {"hard", AE_IFREG, "/etc/passwd", 0644, true}})); }, nullptr,
         "install: a hard link"},
        {"an archive with a device node", "devices created from an archive",
         [&] { signed_package(tar_gz({exe, mark, {"disk", AE_IFBLK, ""}})); }, nullptr,
         "install: neither a file, a folder nor a link"},
        {"an archive with a setuid bit", "modes taken from the archive as they are",
         [&] { signed_package(tar_gz({{"morvessin", AE_IFREG, "#!/bin/sh\n", 04755}, mark})); }, nullptr,
         "install: a set-id bit"},
        {"a package bigger than announced", "an endless or padded download filling the disk",
         [&] {
             serve(good + std::string(4096, '\0'));
             offer("0.1.44", pkg(), sign(good), good.size());
         },
         nullptr, "download: the package is " + std::to_string(good.size() + 4096) + " bytes, not the " +
                            std::to_string(good.size()) + " announced"},
        {"a truncated download resumed with another file's bytes", "a resume that trusts the server's ranges",
         [&] {
             // The reply is cut half-way; the rest comes from another file of the same length,
             // under the same tag. Only the signature over the whole file can tell.
             const std::string genuine = good + std::string(good.size(), 'y');
             server_.change([&](PackageServer::State& s) {
                 s.package = genuine;
                 s.cuts = {0.5};
                 s.then = {[other = std::string(genuine.size(), 'x')](PackageServer::State& now) {
                     now.package = other;
                     now.ignore_if_range = true;
                 }};
             });
             offer("0.1.44", package_peer_.origin() + "/pkg", sign(genuine));
         },
         nullptr, "download: signature: the package does not match its signature"},
    };
    const auto before = tree();
    for (const auto& a : attacks) {
        SCOPED_TRACE(std::string(a.name) + " (" + a.fault + ")");
        a.arrange();
        const std::string outcome = update(a.before_install);
        EXPECT_EQ(outcome.rfind(a.refused_by, 0), 0u) << outcome;
        EXPECT_EQ(tree(), before);
        EXPECT_FALSE(fs::exists(data_dir() / kPendingUpdate));
    }
}

}  // namespace
}  // namespace vo::testing
