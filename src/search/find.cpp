// The current search flags word, the SrchSet functions that edit it, and SrchFind: find the next
// match from the cursor, move the cursor to it and, when asked, select and flash it.
#include <string>

#include "ground/errors.h"
#include "marks/marks_internal.h"
#include "search/seams.h"
#include "search/search_engine.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/seams.h"
#include "storage/text_change.h"
#include "velquill/command.h"
#include "velquill/constants.h"
#include "velquill/input.h"
#include "velquill/marks.h"
#include "velquill/search.h"

using namespace vq;
using namespace vq::search;

namespace {

// Sets or clears one bit of the flags word when given an argument; answers its previous state.
int SetBit(uint32_t bit, int on, bool given) {
  uint32_t& flags = Flags();
  const int before = (flags & bit) ? 1 : 0;
  if (given) flags = on ? (flags | bit) : (flags & ~bit);
  return before;
}

}  // namespace

int SrchSetCase(int on) {
  return SetBit(SEARCH_IGCASE, on, ArgGiven(0));
}
int SrchSetFwd(int on) {
  return SetBit(SEARCH_FORWARD, on, ArgGiven(0));
}
int SrchSetGlobal(int on) {
  return SetBit(SEARCH_GLOBAL, on, ArgGiven(0));
}
int SrchSetPrompt(int on) {
  return SetBit(SEARCH_PROMPT, on, ArgGiven(0));
}
int SrchSetRegex(int on) {
  return SetBit(SEARCH_REGEX, on, ArgGiven(0));
}
int SrchSetSelection(int on) {
  return SetBit(SEARCH_SELECTION, on, ArgGiven(0));
}
int SrchSetWrap(int on) {
  return SetBit(SEARCH_WRAP, on, ArgGiven(0));
}

uint32_t SrchSetFlags(uint32_t flags) {
  if (ArgGiven(0)) Flags() = flags;
  return Flags();
}

uint32_t SrchQFlags() {
  return Flags();
}

namespace vq::search {

// Where a search of the current buffer starts, and what limits it: the cursor, or the
// selection's edge. Clears SEARCH_SELECTION in *flags when there is no selection.
Place StartOfSearch(uint32_t* flags, Limits* limits, bool* stepOffVirtual) {
  const bool forward = *flags & SEARCH_FORWARD;
  *stepOffVirtual = false;
  if (*flags & SEARCH_SELECTION) {
    *limits = SelectionLimits();
    if (limits->type == 0) {
      *flags &= ~static_cast<uint32_t>(SEARCH_SELECTION);
    } else if (!(*flags & 0x400)) {
      return SelectionEdge(*limits, forward);
    }
  }
  const BufferState& s = CurState();
  // A cursor in virtual space stands after the character it is placed on: a forward search
  // begins with the next one (not with SEARCH_LOW_ALT_PRECEDENCE in the current flags word).
  if (forward && !(*flags & SEARCH_SELECTION) && (s.linesPastEnd > 0 || s.columnsPastEnd > 0) &&
      !(Flags() & SEARCH_LOW_ALT_PRECEDENCE))
    *stepOffVirtual = true;
  return PlaceOf(s.position);
}

}  // namespace vq::search

int SrchFind(const char* pattern, uint32_t flags, int32_t* length) {
  const int given = g_storageSeams.argCount();
  if (!ArgGiven(1)) flags = Flags();
  if (given >= 0) length = nullptr;  // a command string gives numbers, never a place to write
  if (length) *length = 0;
  // By name without arguments: the search prompt asks for the pattern.
  std::string asked;
  if (given == 0) {
    if (!AskText(false, &asked)) return 0;
    pattern = asked.c_str();
  }
  if (pattern == nullptr || *pattern == '\0' || !HaveCurrent()) return 0;
  LastPattern() = pattern;
  re::Program* program = ProgramOrRaise(BufferSearchRecord(), pattern, flags);
  if (program == nullptr) return 0;
  Limits limits;
  bool step = false;
  Place from = StartOfSearch(&flags, &limits, &step);
  if (step) {
    re::BufferText t;
    t.first = MakeTextPos(CurState().firstBlock, 0);
    if (t.Code(from) == re::kCodeEnd) return 0;
    from = t.Next(from);
  }
  bool wrap = flags & SEARCH_WRAP;
  const Match m = Search(*program, from, limits, &wrap, CurState().line);
  if (!m.found) return 0;

  CursorSetPos(m.cursor.pos, true);
  if ((flags & SEARCH_HIGHLIGHT) && !(flags & SEARCH_SELECTION) && KeyQRecording() != 2) {
    if (EventQHandlerExists(EVENT_SEARCH_MATCH)) {
      EventTrigger(EVENT_SEARCH_MATCH, 0);
    } else if (!(BufQSysFlags() & BUFFER_COMPACT)) {
      g_searchSeams.showMatch(false);
    }
    g_searchSeams.message(0, "Search complete.");
    if (flags & SEARCH_RETAIN_HIGHLIGHT) MarkRemoveSel();
    // The match selected from its end back to the cursor's place.
    CursorSetPos(m.last.pos, true);
    MarkBeginSel(SELECTION_INCLUSIVE);
    CursorSetPos(m.cursor.pos, true);
    MarkEndSel();
    if (!(flags & SEARCH_RETAIN_HIGHLIGHT)) {
      g_searchSeams.flashMatch();
      MarkRemoveSel();
    }
  }
  if (length) *length = m.empty ? 0 : CharsBetween(m.start, m.last) + 1;
  if (m.empty) return 1;
  return 1 + (m.last.off >= m.cursor.off ? CharsBetween(m.cursor, m.last) : 0);
}
