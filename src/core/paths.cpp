#include "core/paths.h"

#include "platform/target.h"

namespace vo {

Paths::Paths(const Target& target, Env env, std::string identifier)
    : target_(target), env_(std::move(env)), identifier_(std::move(identifier)) {}

fs::path Paths::data_dir() const {
    fs::path dir;
    if (auto o = legacy_override()) {
        dir = *o;
    } else if (auto d = target_.app_data_dir(env_, identifier_)) {
        dir = *d;
    } else {
        dir = ".";
    }
    std::error_code ec;
    fs::create_directories(dir, ec);  // a failure shows in the file operation that follows
    return dir;
}

void Paths::set_legacy_override(const fs::path& dir) {
    std::lock_guard<std::mutex> g(mutex_);
    if (!override_) override_ = dir;
}

std::optional<fs::path> Paths::legacy_override() const {
    std::lock_guard<std::mutex> g(mutex_);
    return override_;
}

}  // namespace vo
