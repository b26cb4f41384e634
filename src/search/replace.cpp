// SrchTranslate: replacing matches in the current buffer, once, globally or asking about each.
//
// A run streams: it holds one match at a time and goes on from the end of the text it inserted,
// so a global replace over any size of text keeps neither the text nor a list of matches in
// memory (the undo log keeps what was replaced, in the block store). The whole run is one undo
// step; an abort ends it with every completed replacement in place and in that step.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "ground/errors.h"
#include "ground/system_flags.h"
#include "search/seams.h"
#include "search/search_engine.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/seams.h"
#include "storage/text_change.h"
#include "storage/undo.h"
#include "velquill/command.h"
#include "velquill/constants.h"
#include "velquill/input.h"
#include "velquill/marks.h"
#include "velquill/search.h"

namespace vq::search {

std::string Expand(std::string_view replacement, std::string_view lineEnd,
                   const std::function<bool(int, std::string*)>& group) {
  std::string out;
  std::string piece;
  const char* p = replacement.data();
  const char* end = p + replacement.size();
  while (p < end) {
    const char c = *p++;
    if (c == '&') {
      if (group(0, &piece)) out += piece;
    } else if (c != '\\') {
      out += c;
    } else if (p < end && *p >= '1' && *p <= '9') {
      if (group(*p - '0', &piece)) out += piece;
      ++p;
    } else if (p < end && *p == 'n') {
      out += lineEnd;
      ++p;
    } else {
      // Values beyond a byte (long octal or hexadecimal runs) keep their low byte.
      out += static_cast<char>(re::ReadEscape(p, end) & 0xFF);
    }
    if (out.size() >= kMaxReplacement) return {};
  }
  return out;
}

namespace {

// While a run goes on without asking: the internal flags that say so, cleared at its end
// (however it ends) with the event that tells it ended.
class RunFlags {
 public:
  void Raise() {
    if (raised_) return;
    raised_ = true;
    SetInternalSystemFlags(QInternalSystemFlags() | INTERNAL_FLAG_REPLACING);
  }
  ~RunFlags() {
    if (!raised_) return;
    SetInternalSystemFlags(QInternalSystemFlags() &
                           ~static_cast<uint32_t>(INTERNAL_FLAG_REPLACING));
    if (std::uncaught_exceptions() == 0) EventTrigger(EVENT_REPLACE_RUN_END, 0);
  }

 private:
  bool raised_ = false;
};

// Selects a match from its end back to its start, as a prompt shows it.
void SelectMatch(const Match& m) {
  CursorSetPos(m.last.pos, true);
  MarkBeginSel(SELECTION_INCLUSIVE);
  CursorSetPos(m.start.pos, true);
  MarkEndSel();
}

// Asks about one match until the answer is one of the choices; lower case, Escape 27, Enter 'n'.
int Ask(const char* pattern) {
  for (;;) {
    int key = g_searchSeams.askReplace(pattern) & 0xFF;
    if (key == '\r' || key == '\n') key = 'n';
    key = std::tolower(key);
    if (std::strchr("ynogr", key) != nullptr || key == 27) return key;
  }
}

// Thousandths of the text before `offset`, for the progress report.
int Permille(int64_t offset) {
  const int64_t size = std::max(1, PosBufferSize());
  return static_cast<int>(std::clamp<int64_t>(offset * 1000 / size, 0, 1000));
}

}  // namespace

}  // namespace vq::search

using namespace vq;
using namespace vq::search;

int SrchTranslate(const char* pattern, const char* replacement, uint32_t flags, int32_t* length) {
  const int given = g_storageSeams.argCount();
  if (!ArgGiven(2)) flags = Flags();
  if (given >= 0) length = nullptr;  // a command string gives numbers, never a place to write
  // By name without arguments: the search and replace prompts ask for both texts.
  std::string askedPattern;
  std::string askedReplacement;
  if (given == 0) {
    if (!AskText(false, &askedPattern)) return 0;
    LastPattern() = askedPattern;
    if (!AskText(true, &askedReplacement)) return 0;
    pattern = askedPattern.c_str();
    replacement = askedReplacement.c_str();
  }
  if (pattern == nullptr || *pattern == '\0' || !HaveCurrent()) return 0;
  if (replacement == nullptr) replacement = "";
  LastPattern() = pattern;
  LastReplacement() = replacement;
  re::Program* found = ProgramOrRaise(BufferSearchRecord(), pattern, flags);
  if (found == nullptr) return 0;
  re::Program& program = *found;

  const bool once = flags & SEARCH_ONCE;
  bool prompting = !once && (flags & SEARCH_PROMPT);
  std::optional<AbortPollPause> quiet;
  if (prompting) quiet.emplace();
  bool goOn = !once && (flags & (SEARCH_PROMPT | SEARCH_GLOBAL));
  const bool forward = flags & SEARCH_FORWARD;
  const bool expand = (flags & SEARCH_REGEX) && std::strpbrk(replacement, "\\&") != nullptr;
  const std::string lineEnd = BufQUnixEOL() ? "\n" : "\r\n";
  const std::string_view plainText = replacement;

  UndoCommandScope step;
  std::optional<WaitCursor> wait;
  if (goOn) wait.emplace();
  RunFlags runFlags;

  Limits limits;
  bool stepOff = false;
  Place from = StartOfSearch(&flags, &limits, &stepOff);
  re::BufferText t;
  t.first = MakeTextPos(CurState().firstBlock, 0);
  if (stepOff) {
    if (t.Code(from) == re::kCodeEnd) return -1;
    from = t.Next(from);
  }
  bool wrap = flags & SEARCH_WRAP;
  const int startLine = CurState().line;
  int64_t origin = from.off;  // where the run began, moved by replacements before it
  int count = 0;
  bool matched = false;
  int lastLength = 0;
  for (;;) {
    const Match m = Search(program, from, limits, &wrap, startLine, limits.type ? -1 : origin);
    if (!m.found) break;
    matched = true;
    if (prompting) {
      SelectMatch(m);
      if (EventQHandlerExists(EVENT_SEARCH_MATCH)) {
        EventTrigger(EVENT_SEARCH_MATCH, 1);
      } else if (!(BufQSysFlags() & BUFFER_COMPACT)) {
        // The dialog covers the middle of the screen; the message line's question does not.
        g_searchSeams.showMatch(!(QSystemFlags() & SYSFLAG_CMND_LINE_PROMPT));
      }
      const int answer = Ask(pattern);
      MarkRemoveSel();
      if (answer == 'r') break;
      if (answer == 27) {
        g_searchSeams.message(0, "Command cancelled.");
        if (count > 0) g_searchSeams.repaintViews();
        return 0;
      }
      if (answer == 'n') {
        // On from one character past the match.
        from = forward ? t.Next(m.last) : t.Prev(m.start);
        if (forward && from.off == m.start.off) break;  // the end of the text
        continue;
      }
      if (answer == 'o') goOn = false;
      if (answer == 'g') {
        prompting = false;
        quiet.reset();
        if (!wait) wait.emplace();
        g_searchSeams.message(0, "Replacing...");
      }
    }

    CursorSetPos(m.start.pos, true);
    std::string expanded;
    std::string_view text = plainText;
    if (expand) {
      expanded = Expand(replacement, lineEnd, [&](int g, std::string* piece) {
        if (g == 0) {
          *piece = TextBetween(m.start, m.Bytes());
          return true;
        }
        const size_t at = 2 * static_cast<size_t>(g);
        if (at >= m.slots.size() || !m.slots[at - 1].set || !m.slots[at].set) return false;
        *piece = TextBetween(m.slots[at - 1].at, m.slots[at].at.off - m.slots[at - 1].at.off);
        return true;
      });
      text = expanded;
    }
    const int64_t bytes = m.Bytes();
    if (bytes > 0 || !text.empty()) {
      if (BufReplace(static_cast<int>(bytes), 1, text.data(), static_cast<int>(text.size())) != 0)
        break;
    }
    if (goOn && !prompting) runFlags.Raise();
    ++count;
    lastLength = static_cast<int>(text.size());
    const int64_t delta = static_cast<int64_t>(text.size()) - bytes;
    if (limits.wrapLimit >= 0 && forward) limits.wrapLimit += delta;
    if (limits.wrapLimit < 0 && !forward) origin = std::max(m.start.off, origin + delta);
    if (!goOn) break;
    if (count % 257 == 0) {
      if (PollAbort()) break;
      if (!prompting && g_searchSeams.progress(count, Permille(m.start.off))) {
        ErrRaise(ERR_SEARCH_ABORTED);
        break;
      }
    }

    // On from the end of the inserted text; past an empty match, one character further.
    if (forward) {
      const TextPos inserted = PosAdvance(CurState().position, static_cast<int>(text.size()), true);
      from = Place{m.start.off + static_cast<int64_t>(text.size()), inserted};
      if (m.empty) {
        const Place next = t.Next(from);
        if (next.off == from.off) {
          if (!wrap) break;  // the end of the text
        }
        from = next;
      }
    } else {
      from = t.Prev(Place{m.start.off, CurState().position});
    }
  }
  if (count > 0) g_searchSeams.repaintViews();
  if (length) *length = lastLength;
  if (!matched) return -1;
  return count;
}
