// What the runner hands the shell: its port file, a raw reply to /vo/song and the runner
// package's manifest gm.json. The same bytes go through each reader.
#include "fuzz_check.h"
#include "runner/runner_package.h"
#include "runner/runner_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vo;
    std::string_view text = vo_fuzz::text_of(data, size);

    uint16_t port = port_from_config_text(text);
    (void)port;

    // A reply as the runner sends it (head and body), read the way the liveness probe does.
    if (auto body = reply_body(text)) {
        vo_fuzz::require(body->size() < text.size(), "the body is longer than the reply");
        auto j = parse_runner_json(*body);
        if (!j.is_discarded()) {
            (void)unsigned_member(j, "mo");
            (void)unsigned_member(j, "chay");
        }
    }
    auto j = parse_runner_json(text);
    if (!j.is_discarded()) {
        (void)unsigned_member(j, "mo");
        (void)unsigned_member(j, "cong");
    }

    // The package Node a manifest names always lies in the package area's node folder.
    const fs::path area = "/nonexistent/may-chay";
    if (auto dir = package_dir_from_manifest(text, area)) {
        vo_fuzz::require(dir->parent_path() == area / "node", "the package Node leaves the package area");
        vo_fuzz::require(dir->filename() != ".." && dir->filename() != ".", "the package Node names a parent");
    }
    return 0;
}
