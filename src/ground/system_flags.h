// The editor's two process-wide flag words: the system flags that configure the editor (the word
// SysQFlags reports), and the internal flags (the word SysQSystemFlags reports), switches for
// diagnostics and for suppressing work while a subsystem is busy.
#pragma once

#include <cstdint>

namespace vq {

// Walk the small-object heap's chunks before every allocation and release.
inline constexpr uint32_t kInternalFlagHeapCheck = 0x10;

// The editor's system flags word (SYSFLAG_ values), as SysQFlags reports it.
inline constexpr uint32_t kSysFlagUndoPastSave = 0x40000;  // undo may go back past the last save
uint32_t QSystemFlags();
void SetSystemFlags(uint32_t flags);

uint32_t QInternalSystemFlags();
void SetInternalSystemFlags(uint32_t flags);

}  // namespace vq
