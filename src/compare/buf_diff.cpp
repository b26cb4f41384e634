// BufDiff: compares a reference (a buffer, or a file read from disk) with a target and shows the
// merged listing in a new read-only buffer, one line per listing line with its mark in the first
// column; added lines and deleted lines are coloured over their whole length.
#include "compare/seams.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "compare/diff_engine.h"
#include "ground/system_flags.h"
#include "storage/buffer.h"
#include "storage/text_change.h"
#include "velquill/command.h"
#include "velquill/compare.h"

namespace vq::compare {

namespace {

// The tab string with every stop one column further right, so the mark column does not shift the
// layout; the string itself when it holds anything but numbers.
std::string ShiftTabs(const char* tabs) {
  std::string out;
  const char* p = tabs ? tabs : "";
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    if (*p == '\0') break;
    char* end = nullptr;
    const unsigned long stop = std::strtoul(p, &end, 10);
    if (end == p || stop > 32000) return tabs ? tabs : "";
    out += (out.empty() ? "" : " ") + std::to_string(stop + 1);
    p = end;
  }
  return out;
}

// The name a buffer is compared under: its file name, or its buffer name when it has no file.
const char* NameOf(HBUFFER b) {
  if (b->fileName != nullptr && *b->fileName != '\0') return b->fileName;
  return b->name;
}

struct EndComparison {
  ~EndComparison() { DiffEnd(); }
};

}  // namespace
}  // namespace vq::compare

using namespace vq;
using namespace vq::compare;

int BufDiff(const char* ref, int refIsBuffer, const char* tgt, int tgtIsBuffer) {
  int given = ArgCount();
  if (given < 0) given = ref == nullptr && tgt == nullptr ? 0 : tgt == nullptr ? 2 : 4;
  std::string refName;
  std::string tgtName;
  if (given == 0 || given == 1) {
    HBUFFER b = given == 0 ? BufQCurrentBuffer() : BufFindBuffer(ref ? ref : "", 1, 0);
    if (b == nullptr && given == 1) b = BufFindBuffer(ref ? ref : "", 0, 0);
    if (b == nullptr || b->fileName == nullptr || *b->fileName == '\0') return -1;
    refName = b->fileName;
    tgtName = b->fileName;
    refIsBuffer = 0;
    tgtIsBuffer = 1;
  } else {
    if (ref == nullptr || *ref == '\0') return -1;
    refName = ref;
    if (given == 2) {
      HBUFFER current = BufQCurrentBuffer();
      if (current == nullptr || NameOf(current) == nullptr) return -1;
      tgtName = NameOf(current);
      tgtIsBuffer = 1;
    } else {
      if (tgt == nullptr || *tgt == '\0') return -1;
      tgtName = tgt;
    }
  }

  // A comparison someone else has open is theirs: it is not ended here.
  if (DiffBegin(refName.c_str(), nullptr, refIsBuffer ? 0 : DIFF_FILE_ONLY, 1) != 0) return -1;
  EndComparison end;
  if (DiffFile(tgtName.c_str(), nullptr, DIFF_UNDO_CROSSED | (tgtIsBuffer ? 0 : DIFF_FILE_ONLY),
               0) != 0)
    return -1;

  const std::string title = refName + (refIsBuffer ? "(buffer)->" : "(file)->") + tgtName +
                            (tgtIsBuffer ? "(buffer)" : "(file)");
  HBUFFER listing = BufCreate(title.c_str(), nullptr, 0);
  if (listing == nullptr || BufSetCurrentBuffer(listing) != 0) return -1;
  if (QSystemFlags() & SYSFLAG_NEW_WIN_FOR_BUF) g_compareSeams.openListingWindow();
  BufSetSysFlags(BufQSysFlags() & ~static_cast<uint32_t>(BUFFER_UNDO | BUFFER_BACKUP));
  const std::string tabs = ShiftTabs(BufQTabStr());
  if (!tabs.empty()) BufSetTabStr(tabs.c_str());

  // Extension colouring stays off while the listing is coloured.
  intptr_t extState = 0;
  if (LibFunctionExists("ExtColors")) {
    const intptr_t ask = -1;
    extState = LibFunctionExecArgs("ExtColors", 1, &ask);
    if (extState != 0) {
      const intptr_t off = 0;
      LibFunctionExecArgs("ExtColors", 1, &off);
    }
  }
  const int addColour = g_compareSeams.listingColour(true);
  const int delColour = g_compareSeams.listingColour(false);
  const char* line = DiffQLineBuffer();
  for (int n = DiffGetFirstLine(0); n > 0; n = DiffGetNextLine()) {
    const int colour = line[0] == '+' ? addColour : line[0] == '-' ? delColour : 0;
    TextInsert(reinterpret_cast<const uint8_t*>(line), n, true, false, colour);
  }
  if (extState != 0) LibFunctionExecArgs("ExtColors", 1, &extState);

  CursorSetPosAt(MakeTextPos(CurState().firstBlock, 0), 1, 1, false);
  BufSetModified(0);
  BufSetReadOnly(1);
  return 0;
}
