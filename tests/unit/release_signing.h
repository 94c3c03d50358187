#pragma once
// Update packages made the way a release makes them: Debian's tar packs the bundle folder and
// Debian's minisign signs it, with the committed development key unless a test brings its own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "home_fixture.h"

extern char** environ;

namespace vo::testing {

inline const std::filesystem::path kDevMinisignKey = VO_SOURCE_DIR "/dev/update-key/dev-minisign.key";
inline const std::filesystem::path kDevPublicKey = VO_SOURCE_DIR "/dev/update-key/dev-public.key";

// Runs a tool with its standard input closed; true when it exits with 0.
inline bool run_tool(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct MinisignKeyPair {
    std::filesystem::path secret;
    std::filesystem::path pub;
};

// A new key pair without a password, in `dir`.
inline MinisignKeyPair generate_minisign_key(const std::filesystem::path& dir) {
    MinisignKeyPair k{dir / "minisign.key", dir / "minisign.pub"};
    EXPECT_TRUE(run_tool({"minisign", "-G", "-W", "-f", "-p", k.pub.string(), "-s", k.secret.string()}));
    return k;
}

// The .minisig file minisign makes for `bytes` with this trusted comment (prehashed, as minisign
// signs by default, or in the legacy form).
inline std::string minisign_signature(const std::string& bytes, const std::string& trusted_comment,
                                      const std::filesystem::path& secret = kDevMinisignKey, bool legacy = false) {
    TempDir dir;
    write_text(dir.path() / "package", bytes);
    std::vector<std::string> argv{"minisign", "-S", "-s", secret.string(), "-m", (dir.path() / "package").string(),
                                  "-x", (dir.path() / "package.minisig").string(), "-t", trusted_comment};
    if (legacy) argv.push_back("-l");
    EXPECT_TRUE(run_tool(argv)) << "minisign could not sign";
    return read_text(dir.path() / "package.minisig");
}

// The .tar.gz of a folder's contents, as the release packs a bundle.
inline std::string tar_folder(const std::filesystem::path& folder) {
    TempDir dir;
    fs::path out = dir.path() / "package.tar.gz";
    EXPECT_TRUE(run_tool({"tar", "-czf", out.string(), "-C", folder.string(), "."})) << "tar could not pack";
    return read_text(out);
}

}  // namespace vo::testing
