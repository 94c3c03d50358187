#include "platform/target.h"

namespace vo {
const Target& current_target() { return macos_target(); }
}  // namespace vo
