// vo_sign: makes signed update packages for a development center.
//
//   vo_sign keygen SECRET_FILE PUBLIC_FILE   a new key pair (the public file in minisign form)
//   vo_sign pack FOLDER OUT.tar.gz            the folder's contents as an update package
//   vo_sign sign SECRET_FILE PACKAGE [--legacy] [--comment TEXT]
//                                             prints the manifest's "signature" value: Base64 of
//                                             a minisign signature file (prehashed unless --legacy)
//   vo_sign pubkey SECRET_FILE                prints the "pubkey" value for config/updater.json
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "package_signing.h"
#include "update/minisign.h"

namespace {

using namespace vo;

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

int fail(const std::string& text) {
    std::cerr << "vo_sign: " << text << "\n";
    return 1;
}

Result<dev::SecretKey> load_key(const std::string& path) {
    std::string text;
    if (!read_file(path, text)) return err("cannot read " + path);
    return dev::parse_secret_key_file(text);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 3 && a[0] == "keygen") {
        auto key = dev::generate_key();
        if (!write_file(a[1], dev::secret_key_file(key)) || !write_file(a[2], dev::public_key_file(key)))
            return fail("cannot write the key files");
        return 0;
    }
    if (a.size() == 3 && a[0] == "pack") {
        auto package = dev::pack_folder(a[1]);
        if (!package) return fail(package.error());
        if (!write_file(a[2], *package)) return fail("cannot write " + a[2]);
        return 0;
    }
    if (a.size() == 2 && a[0] == "pubkey") {
        auto key = load_key(a[1]);
        if (!key) return fail(key.error());
        std::cout << to_base64(dev::public_key_file(*key)) << "\n";
        return 0;
    }
    if (a.size() >= 3 && a[0] == "sign") {
        bool legacy = false;
        std::string comment;
        for (size_t i = 3; i < a.size(); ++i) {
            if (a[i] == "--legacy")
                legacy = true;
            else if (a[i] == "--comment" && i + 1 < a.size())
                comment = a[++i];
            else
                return fail("unknown option " + a[i]);
        }
        auto key = load_key(a[1]);
        if (!key) return fail(key.error());
        std::string package;
        if (!read_file(a[2], package)) return fail("cannot read " + a[2]);
        if (comment.empty()) {
            std::string name = a[2].substr(a[2].find_last_of('/') + 1);
            comment = "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + name;
        }
        std::cout << to_base64(dev::minisign_signature(package, *key, !legacy, comment)) << "\n";
        return 0;
    }
    std::cerr << "usage: vo_sign keygen SECRET PUBLIC | pack FOLDER OUT | sign SECRET PACKAGE [--legacy]"
                 " [--comment TEXT] | pubkey SECRET\n";
    return 2;
}
