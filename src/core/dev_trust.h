#pragma once
// Which hosts a development build trusts its own certificate for from the start.
#include <string>
#include <vector>

namespace vo {

struct ShellConfig;
struct ShellSettings;

// The default web origin's host, the bare domain, and the hosts of the stored origins (the one
// in use and the backups) that lie on the domain, without repeats. The startup page probes these
// with fetch, which, unlike a navigation, gives the shell no chance to trust a host afterwards.
// Empty for a release build.
std::vector<std::string> dev_trusted_hosts(const ShellConfig& config, const ShellSettings& settings);

}  // namespace vo
