#pragma once
// Which hosts and origins belong to the product's domain.
#include <string>
#include <string_view>

namespace vo {

// True for the domain itself or any name ending in "." + domain.
bool host_on_domain(std::string_view host, std::string_view domain);

}  // namespace vo
