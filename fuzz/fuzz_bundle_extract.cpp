// Unpacking an update package (a tar, gzipped or not) in place of a bundle inside a private
// work folder. Whatever the package holds, nothing may appear or change outside that folder:
// the work folder sits at the bottom of a chain of folders that each hold exactly one entry
// and a sentinel file, and after every input the chain is checked entry by entry. Links left
// in the new bundle must not point out of it either.
#include <fcntl.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/fd_read.h"
#include "core/unique_fd.h"
#include "fuzz_check.h"
#include "update/bundle_install.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLevels = 8;
constexpr std::string_view kSentinel = "sentinel text\n";

struct Tree {
    fs::path root;
    fs::path work;
};

const Tree& tree() {
    static const Tree t = [] {
        std::string tmpl = (fs::temp_directory_path() / "vo-fuzz-extract-XXXXXX").string();
        vo_fuzz::require(::mkdtemp(tmpl.data()) != nullptr, "no temporary folder");
        Tree made{tmpl, tmpl};
        for (int i = 0; i < kLevels; ++i) {
            std::ofstream(made.work / "sentinel", std::ios::binary) << kSentinel;
            made.work /= "d" + std::to_string(i);
            fs::create_directory(made.work);
        }
        std::atexit([] { std::error_code ec; fs::remove_all(tree().root, ec); });
        return made;
    }();
    return t;
}

// Each folder above the work folder holds its sentinel, untouched, and the next folder down.
void check_outside(const Tree& t) {
    fs::path level = t.root;
    for (int i = 0; i < kLevels; ++i) {
        std::string next = "d" + std::to_string(i);
        int entries = 0;
        for (const auto& entry : fs::directory_iterator(level)) {
            ++entries;
            std::string name = entry.path().filename().string();
            vo_fuzz::require(name == "sentinel" || name == next, "something appeared outside the work folder");
        }
        vo_fuzz::require(entries == 2, "an entry outside the work folder went missing");
        vo_fuzz::require(fs::is_regular_file(fs::symlink_status(level / "sentinel")), "a sentinel was replaced");
        auto sentinel = vo::read_file(level / "sentinel");
        vo_fuzz::require(sentinel && *sentinel == kSentinel, "a sentinel was changed");
        vo_fuzz::require(fs::is_directory(fs::symlink_status(level / next)), "a folder on the way was replaced");
        level /= next;
    }
}

// Every link in the bundle resolves, by its text alone, to somewhere inside the bundle.
void check_links(const fs::path& bundle) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(bundle, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_symlink()) continue;
        fs::path target = fs::read_symlink(it->path());
        vo_fuzz::require(target.is_relative(), "an absolute link in the bundle");
        fs::path resolved = (it->path().parent_path() / target).lexically_normal();
        fs::path inside = resolved.lexically_relative(bundle);
        vo_fuzz::require(!inside.empty() && *inside.begin() != "..", "a link out of the bundle");
    }
}

// The package file and the pending state live in a folder of their own, outside the watched
// tree, whose work folder holds only the bundle (and, after an install, the old bundle it keeps).
const fs::path& side_folder() {
    static const fs::path side = [] {
        std::string tmpl = (fs::temp_directory_path() / "vo-fuzz-side-XXXXXX").string();
        vo_fuzz::require(::mkdtemp(tmpl.data()) != nullptr, "no temporary folder");
        fs::path made = tmpl;
        std::atexit([] { std::error_code ec; fs::remove_all(side_folder(), ec); });
        return made;
    }();
    return side;
}

void make_running_bundle(const fs::path& bundle) {
    fs::create_directory(bundle);
    std::ofstream(bundle / "morvessin-bundle.json") << R"({"identifier": "io.morvessin.app", "version": "0.1.43"})";
    std::ofstream(bundle / "morvessin") << "old";
    fs::permissions(bundle / "morvessin", fs::perms::owner_all);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Tree& t = tree();
    const fs::path bundle = t.work / "bundle";
    make_running_bundle(bundle);
    const fs::path package = side_folder() / "package.tar.gz";
    std::ofstream(package, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                      static_cast<std::streamsize>(size));
    vo::UniqueFd package_fd{::open(package.c_str(), O_RDONLY | O_CLOEXEC)};
    vo_fuzz::require(static_cast<bool>(package_fd), "the package cannot be opened");
    vo::InstallRequest request{package, package_fd.get(), bundle, "morvessin", "io.morvessin.app", "0.1.44", "0.1.43",
                               side_folder() / "cap-nhat-cho.json"};
    auto installed = vo::install_bundle(request);
    if (!installed) vo_fuzz::require(!installed.error().empty(), "an empty error text");

    check_outside(t);
    for (const auto& entry : fs::directory_iterator(t.work)) {
        std::string name = entry.path().filename().string();
        bool kept_old = installed && name.rfind(".bundle.old-", 0) == 0;
        vo_fuzz::require(name == "bundle" || kept_old, "the install left something beside the bundle");
    }
    vo_fuzz::require(fs::is_directory(fs::symlink_status(bundle)), "the bundle folder is gone");
    check_links(bundle);

    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(t.work)) fs::remove_all(entry.path(), ec);
    vo_fuzz::require(!ec, "the work folder cannot be cleared");
    fs::remove(side_folder() / "cap-nhat-cho.json", ec);
    return 0;
}
