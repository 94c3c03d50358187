#pragma once
// Capabilities: which pages, in which windows, may use which commands. Read from the
// compiled-in files under config/capabilities and checked at start.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vo {

// Grants a capability may hold besides commands: the window shell's default set (events to and
// from the pages) and starting a window drag.
inline constexpr std::string_view kCoreDefault = "core:default";
inline constexpr std::string_view kStartDragging = "core:window:allow-start-dragging";

// One compiled-in file: its name and its text.
struct EmbeddedFile {
    std::string_view name;
    std::string_view text;
};

// One permission grant.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;      // window labels it applies to
    bool local = false;                    // applies to the local page origin
    std::vector<std::string> remote;       // origin patterns: "https://host" or "https://*.domain"
    std::vector<std::string> permissions;  // command names and core permission names
};

// Parses and checks the capability files against the shell's command names: every permission
// is one of them or a core grant, and every command is granted somewhere. "{domain}" in a
// remote pattern stands for the product's domain. The error names the file and what is wrong
// with it.
Result<std::vector<Capability>> parse_capabilities(const std::vector<EmbeddedFile>& files, std::string_view domain,
                                                   std::span<const std::string_view> command_names);

// True when an origin ("https://host") matches a remote pattern; "*." matches one or more
// labels of any depth.
bool origin_matches_pattern(std::string_view pattern, std::string_view origin);

// True when the capability applies to a page of this origin in this window.
bool capability_applies(const Capability& capability, std::string_view window, std::string_view origin);

}  // namespace vo
