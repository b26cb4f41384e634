// Storage of the system flags word and the internal system flags word.
#include "ground/system_flags.h"

namespace vq {
namespace {
uint32_t g_flags = 0;
uint32_t g_systemFlags = 0;
}  // namespace

uint32_t QSystemFlags() {
  return g_systemFlags;
}
void SetSystemFlags(uint32_t flags) {
  g_systemFlags = flags;
}

uint32_t QInternalSystemFlags() {
  return g_flags;
}
void SetInternalSystemFlags(uint32_t flags) {
  g_flags = flags;
}

}  // namespace vq
