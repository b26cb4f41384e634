// Every public header that declares a built-in function: the generated built-in table calls the
// functions through these declarations, so a definition entry and its function cannot disagree.
#pragma once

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
