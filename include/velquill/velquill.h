/* Everything the editor exports to extension libraries: include this one header. */
#ifndef VELQUILL_VELQUILL_H
#define VELQUILL_VELQUILL_H

#include "velquill/api.h"
#include "velquill/colours.h"
#include "velquill/command.h"
#include "velquill/compare.h"
#include "velquill/files.h"
#include "velquill/input.h"
#include "velquill/library.h"
#include "velquill/marks.h"
#include "velquill/menus.h"
#include "velquill/search.h"
#include "velquill/storage.h"
#include "velquill/system.h"
#include "velquill/ui.h"
#include "velquill/util.h"
#include "velquill/view.h"

#endif /* VELQUILL_VELQUILL_H */
