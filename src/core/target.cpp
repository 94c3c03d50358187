#include "core/target.h"

namespace vo {

Target::~Target() = default;

}  // namespace vo
