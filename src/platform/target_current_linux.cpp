#include "platform/target.h"

namespace vo {
const Target& current_target() { return linux_target(); }
}  // namespace vo
