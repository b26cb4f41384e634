// The editor's two process-wide flag words: the system flags that configure the editor (the word
// SysQFlags reports), and the internal flags (the word SysQSystemFlags reports), switches for
// diagnostics and for suppressing work while a subsystem is busy.
#pragma once

#include <cstdint>

#include "velquill/constants.h"  // the bits: SYSFLAG_... and INTERNAL_FLAG_...

namespace vq {

// The editor's system flags word (SYSFLAG_ values), as SysQFlags reports it.
uint32_t QSystemFlags();
void SetSystemFlags(uint32_t flags);

uint32_t QInternalSystemFlags();
void SetInternalSystemFlags(uint32_t flags);

}  // namespace vq
