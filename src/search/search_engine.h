// The search engine behind SrchFind, SrchTranslate and the string functions: the current search
// flags word, the cached search programs, one search of the current buffer's text from a place,
// and the rules that limit a search to the selection or let it wrap round once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "search/regex_search.h"

namespace vq::search {

using Place = re::BufferText::Place;

// A compiled search, kept while its pattern and the flags that change what it means stay the
// same. Buffer searches and the string functions keep one each so they do not evict each other.
struct Record {
  std::string pattern;  // as the caller gave it
  uint32_t key = 0;     // the flag bits it was compiled with (KeyBits)
  std::unique_ptr<re::Program> program;
};
Record& BufferSearchRecord();
Record& StringSearchRecord();

// The flag bits that change what a pattern means (and so a cached program).
uint32_t KeyBits(uint32_t flags);
// The program for `pattern` under `flags`, compiled or taken from the record; null when the
// pattern is invalid (the record is then empty). A plain search (no SEARCH_REGEX) is compiled
// from the pattern with its metacharacters escaped, a line end in it standing for any line end
// and, last in the pattern, for the end of the text too.
re::Program* ProgramFor(Record& record, std::string_view pattern, uint32_t flags);
// The same, raising error 1034 when the pattern is invalid (null when a trap ignores it).
re::Program* ProgramOrRaise(Record& record, std::string_view pattern, uint32_t flags);

// A match in the current buffer.
struct Match {
  bool found = false;
  bool empty = false;
  Place start{};       // the first byte
  Place last{};        // the last character (its CR for a CR-LF pair); the start when empty
  Place cursor{};      // where the cursor goes: the "\c" place, else the start
  int64_t endOff = 0;  // the offset after the last byte
  std::vector<re::GroupSlot<Place>> slots;
  int64_t Bytes() const { return empty ? 0 : endOff - start.off; }
};

// Where a search may find a match: the selection it is limited to, the wrapped part of the text.
struct Limits {
  // The selection, inclusive form; type 0 for none.
  int type = 0;
  int firstLine = 0, firstColumn = 0, lastLine = 0, lastColumn = 0;
  // Matches must start before this offset (forward) or at or after it (backward); -1 for none.
  int64_t wrapLimit = -1;
};

// What checking a match against the limits decides.
enum class Verdict { kTake, kPassOver, kStop };
Verdict Check(const Match& m, const Limits& limits, bool forward);

// The place of a text position, its offset found from the chain summary.
Place PlaceOf(TextPos pos);
// The start and end of the current buffer's text as places.
Place TextStart();
Place TextEnd();

// One scan from `from` in the direction of the program. The scans poll the abort key.
Match ScanOnce(re::Program& program, Place from);

// One search with the selection and wrap rules: from `from`, passing over column-block misses,
// wrapping once to the other end when `*wrap` is set (and clearing it). `startLine` is the line
// the operation began on (the limit of a wrapped search outside a selection).
// `wrapStop`, when not -1, is the offset where the operation began: a wrapped search then stops
// there instead of at the starting line (a replacement run never meets its own work again).
Match Search(re::Program& program, Place from, Limits& limits, bool* wrap, int startLine,
             int64_t wrapStop = -1);

// Where a search of the current buffer starts and what limits it: the cursor, or the selection's
// edge. Clears SEARCH_SELECTION in *flags without a selection; *stepOffVirtual when a forward
// search must first step off a cursor in virtual space.
Place StartOfSearch(uint32_t* flags, Limits* limits, bool* stepOffVirtual);

// The current buffer's selection as limits (type 0 without one).
Limits SelectionLimits();
// Where a search in the selection begins: its first character, or its last going backward.
Place SelectionEdge(const Limits& limits, bool forward);

// The bytes of the current buffer from `from` for `count` bytes (a group, the whole match).
std::string TextBetween(Place from, int64_t count);

// Characters (a line end counting one) from `from` to `to`.
int CharsBetween(Place from, Place to);

// Raises error 1029 "Search aborted by user." when the abort key was pressed; true when it was
// (and a trap let the raise return).
bool PollAbort();

// While one lives, PollAbort does not ask for the break key: a prompting run's keys typed ahead
// belong to its next question, and asking would hand them to the window focused meanwhile.
class AbortPollPause {
 public:
  AbortPollPause();
  ~AbortPollPause();
  AbortPollPause(const AbortPollPause&) = delete;
  AbortPollPause& operator=(const AbortPollPause&) = delete;
};

// Expands a replacement text for one match: "\1".."\9" the text of that group (nothing when it
// recorded none), "&" the whole match (group 0), "\n" `lineEnd`, a backslash before anything
// else the escape of patterns, any other byte itself. `group(g)` gives a group's text, false
// when it has none. A result of 32767 bytes or more becomes the empty text.
std::string Expand(std::string_view replacement, std::string_view lineEnd,
                   const std::function<bool(int, std::string*)>& group);
inline constexpr size_t kMaxReplacement = 32767;

// The last pattern and replacement the buffer functions were given: what their prompts offer.
std::string& LastPattern();
std::string& LastReplacement();
// Asks for a pattern ("Search for: ", history "search") or a replacement ("Replace with: ",
// history "replace") through the search prompt, offering the last one; false when cancelled.
bool AskText(bool replacement, std::string* out);

// The replace question on screen, for SearchSeams::askReplace in the interactive editor: with
// SYSFLAG_CMND_LINE_PROMPT one key read on the message line (its low byte), else the "Text
// Replacement" dialog, whose buttons give 'Y', 'N', 'O', 'G' or Escape (made the current key).
int AskReplaceOnScreen(const char* pattern);

// The current search flags word.
uint32_t& Flags();
// Forgets the records and puts the flags word back to SEARCH_FORWARD.
void SearchReset();

}  // namespace vq::search
