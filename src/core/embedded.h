#pragma once
// Texts and constants fixed at build time (the generated embedded.cpp defines them).
#include <string_view>
#include <vector>

#include "core/capabilities.h"

namespace vo::embedded {

// config/identity.json as it was at build time, its version the project's own (CMakeLists.txt).
std::string_view identity_json();
// config/updater.json as it was at build time (its public key replaced by the build option
// MORVESSIN_UPDATE_PUBKEY when given).
std::string_view updater_json();
// The product's web domain (build option MORVESSIN_DOMAIN).
std::string_view domain();
// True for a development build, which trusts the development certificate.
bool dev_build();
// PEM text of the development certificate; empty in a release build.
std::string_view dev_cert_pem();
// The files of config/capabilities as they were at build time, by file name.
std::vector<EmbeddedFile> capability_files();

}  // namespace vo::embedded
