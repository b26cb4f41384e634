// The editor's string family (exported in include/velquill/util.h), for use inside the editor.
#pragma once

#include "velquill/util.h"

namespace vq {

// The one shared empty string handed out for every empty result.
extern char g_emptyString[1];

// Blocks handed out through the exported MemAlloc/MemCalloc and not yet given back by MemFree.
int MemQExportedBlocks();

}  // namespace vq
