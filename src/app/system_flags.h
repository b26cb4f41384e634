// The editor's internal system flags (the word SysQSystemFlags reports): switches for diagnostics
// and for suppressing work while a subsystem is busy.
#pragma once

#include <cstdint>

namespace vq {

// Walk the small-object heap's chunks before every allocation and release.
inline constexpr uint32_t kInternalFlagHeapCheck = 0x10;

uint32_t QInternalSystemFlags();
void SetInternalSystemFlags(uint32_t flags);

}  // namespace vq
