// Storage of the internal system flags word.
#include "app/system_flags.h"

namespace vq {
namespace {
uint32_t g_flags = 0;
}

uint32_t QInternalSystemFlags() {
  return g_flags;
}
void SetInternalSystemFlags(uint32_t flags) {
  g_flags = flags;
}

}  // namespace vq
