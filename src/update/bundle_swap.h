#pragma once
// Replacing a bundle folder by another so that its path never stands empty where the file
// system can exchange two names at once (renameat2 with RENAME_EXCHANGE); elsewhere the old
// folder moves aside first and a start that finds no bundle brings it back.
#include <filesystem>

#include "core/result.h"

namespace vo {

// For tests only: a stop between the steps of an install, and a file system that cannot exchange.
struct SwapTestHooks {
    void (*after_step)(const char* step) = nullptr;
    bool no_exchange = false;
};
extern SwapTestHooks swap_test_hooks;

// Calls the test hook, when one is set, after the named step.
void install_step_done(const char* step);

// A fresh empty folder beside `folder`, named "." + its name + "." + role + "-XXXXXX", on the
// same file system so that renames stay renames.
Result<std::filesystem::path> fresh_folder_beside(const std::filesystem::path& folder, const char* role);

// Puts `incoming` in place of `bundle`, and what was the bundle at `aside` (an empty folder
// beside it). On an error the bundle is what it was.
Status replace_folder(const std::filesystem::path& incoming, const std::filesystem::path& bundle,
                      const std::filesystem::path& aside);

}  // namespace vo
