// The pattern compiler: tokens, a recursive-descent parser building a tree whose leaves are the
// positions, then one walk over the tree (children first, left before right) that computes each
// node's nullable flag and first and last lists, adds the follow lists, and numbers the groups.
//
// Bounds that keep hostile patterns harmless: parentheses nest at most kMaxNesting deep (the only
// recursion), every walk over the tree uses an explicit stack, and the number of positions and of
// list entries is capped, so a pattern costs memory in proportion to itself, within a fixed limit.
#include <algorithm>
#include <cstring>

#include "search/regex.h"

namespace vq::re {
namespace {

// Caps how deep "(" may nest, which bounds the recursion Atom, Alternation, Concatenation, Item,
// Atom; the 201st open group fails.
constexpr int kMaxNesting = 200;
// Leaf fails once this many positions exist; the positions that "+" makes by copying count too.
constexpr size_t kMaxPositions = 30000;
// Cap on the running total that Count keeps of first-list, last-list and follow entries (2^22,
// 4194304), so nested repetitions cannot grow the follow lists without bound.
constexpr size_t kMaxListEntries = size_t{1} << 22;

// Thrown by Fail and caught only in Compile, which turns it into a CompileError.
struct Failure {
  std::string detail;
  int offset;
};

// Tree nodes live in nodes_ and refer to each other by index; -1 means no child. A closure uses
// only left, and leaves have neither child.
struct Node {
  int32_t kind = 0;  // a leaf's position kind, or kAlternation, kClosure, kConcat, kEmpty
  int left = -1;
  int right = -1;
  int position = -1;  // leaves only
  bool copy = false;  // made by "+" from the item it repeats
};

// Folds only ASCII A-Z; other bytes are returned unchanged.
int FoldCase(int c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

struct Token {
  int32_t kind = kEndOfPattern;  // a Kind, or a literal character 0-255
  int offset = 0;
  const ClassSet* set = nullptr;  // kClass
};

// Used once per Compile: the constructor binds the pattern and the output automaton, Run parses
// and fills it, and any error leaves it by throwing Failure.
class Compiler {
 public:
  Compiler(std::string_view pattern, uint32_t flags, Automaton& out)
      : pattern_(pattern), flags_(flags), out_(out) {}

  void Run() {
    // Made before anything else, so the start leaf is always position 0; Next then loads the first
    // token that the grammar reads.
    const int start = Leaf(kStartOfPattern);
    Next();
    const int body = Alternation();
    // Alternation returns only at the end or at ")", so a ")" left here has no "(" before it, as
    // in "a)".
    if (token_.kind != kEndOfPattern) Fail("\")\" without \"(\"", token_.offset);
    // Made after the whole body, so the end leaf is the last position created: the accepting one.
    const int end = Leaf(kEndOfPattern);
    // The frame of start, body and end keeps its order in a reversed compile too.
    Node frame;
    frame.kind = kConcat;
    frame.left = start;
    frame.right = body;
    frame.left = NewNode(frame);
    frame.right = end;
    const int root = NewNode(frame);
    Lists(root);
    // Stores the compile flags together with the kHasMeta, kHasGroup and kHasCursor bits that Next
    // set while reading.
    out_.flags = flags_;
  }

 private:
  [[noreturn]] void Fail(std::string detail, int offset) {
    throw Failure{std::move(detail), offset};
  }

  // --- Tokens -----------------------------------------------------------------------------------

  bool AtEnd() const { return at_ >= pattern_.size(); }
  // Callers check AtEnd first; the byte is read unsigned, giving 0-255.
  int Peek() const { return static_cast<uint8_t>(pattern_[at_]); }

  // Expects at_ just past the backslash; offset is the backslash's own offset, used for the error.
  // "\777" reads as 511 and is rejected here.
  int Escape(int offset) {
    const char* p = pattern_.data() + at_;
    const int value = ReadEscape(p, pattern_.data() + pattern_.size());
    at_ = static_cast<size_t>(p - pattern_.data());
    if (value > 255) Fail("escape value above 255", offset);
    return value;
  }

  int Literal(int c) const { return flags_ & kIgnoreCase ? FoldCase(c) : c; }

  // Reads one token into token_. Metacharacters break out of the switch and set kHasMeta below,
  // while plain literals return at once without it; the loop runs again only when an untagged
  // compile drops a "\c" marker, so "a\cb" compiles as "ab".
  void Next() {
    for (;;) {
      token_ = Token{};
      token_.offset = static_cast<int>(at_);
      if (AtEnd()) return;
      const int c = Peek();
      ++at_;
      switch (c) {
        case '$':
          token_.kind = kLineEnd;
          break;
        case '(':
          token_.kind = kGroupOpen;
          flags_ |= kHasGroup;
          break;
        case ')':
          token_.kind = kGroupClose;
          break;
        case '*':
          token_.kind = kClosure;
          break;
        case '+':
          token_.kind = kPlus;
          break;
        case '.':
          token_.kind = kAnyChar;
          break;
        case '?':
          token_.kind = kOptional;
          break;
        case '^':
          token_.kind = kLineStart;
          break;
        case '|':
          token_.kind = kAlternation;
          break;
        case ']':
          // Fail never returns, so nothing falls through into "[".
          Fail("\"]\" without \"[\"", token_.offset);
        case '[':
          token_.kind = kClass;
          // The whole class is parsed here, so the token already holds its finished set.
          token_.set = Class(token_.offset);
          break;
        case '\\': {
          const int value = Escape(token_.offset);
          flags_ |= kHasMeta;
          if (value == 'c') {
            flags_ |= kHasCursor;
            if (!(flags_ & kTagged)) continue;  // an untagged compile drops the marker
            token_.kind = kCursorMarker;
            return;
          }
          token_.kind = Literal(value);
          return;
        }
        default:
          token_.kind = Literal(c);
          return;
      }
      flags_ |= kHasMeta;
      return;
    }
  }

  // One character of a class: an escape or the byte itself.
  int ClassChar(int open) {
    // open is the offset of the "[" and is the one reported when the pattern ends inside the
    // class.
    if (AtEnd()) Fail("\"[\" without \"]\"", open);
    const int c = Peek();
    ++at_;
    // at_ - 1 is the backslash, so an escape error points at it.
    return c == '\\' ? Escape(static_cast<int>(at_) - 1) : c;
  }

  // Reads after "[": a leading "^" negates, and a "]" right at the start is a member, so "[]a]"
  // holds "]" and "a".
  const ClassSet* Class(int open) {
    auto set = std::make_unique<ClassSet>();
    bool negate = false;
    if (!AtEnd() && Peek() == '^') {
      negate = true;
      ++at_;
    }
    bool first = true;
    int previous = -1;  // the single character just added, which a "-" may extend to a range
    for (;;) {
      if (AtEnd()) Fail("\"[\" without \"]\"", open);
      const int c = Peek();
      if (c == ']' && !first) {
        ++at_;
        break;
      }
      first = false;
      // A "-" makes a range only after a single character and before a non-"]" character, so in
      // "[a-]" and "[-a]" the dash is a member.
      if (c == '-' && previous >= 0 && at_ + 1 < pattern_.size() && pattern_[at_ + 1] != ']') {
        const int dash = static_cast<int>(at_);
        ++at_;
        const int last = ClassChar(open);
        // "[z-a]" fails here, at the offset of the dash.
        if (last < previous) Fail("range ends below its start", dash);
        for (int v = previous; v <= last; ++v) set->Add(v);
        // "[a-c-e]" thus holds a, b, c, "-" and e.
        previous = -1;  // a "-" right after a range is a character of its own
        continue;
      }
      const int v = ClassChar(open);
      set->Add(v);
      // A newline member also accepts the line-feed and CR-LF codes, and under kLowAltPrecedence a
      // lone carriage return too.
      if (v == '\n') {
        set->Add(kCodeLF);
        set->Add(kCodeCRLF);
        if (flags_ & kLowAltPrecedence) set->Add('\r');
      }
      previous = v;
    }
    // Folding runs before negation, so with ignore case "[^A]" excludes both "A" and "a".
    if (flags_ & kIgnoreCase) {
      // The text is read in lower case, so an upper-case member stands for its lower-case form.
      for (int v = 'A'; v <= 'Z'; ++v)
        if (set->Has(v)) set->Add(FoldCase(v));
    }
    if (negate) {
      // Flipping all 33 bytes means "[^a]" also accepts a line feed and a CR-LF pair; the next
      // line keeps the end of the text out.
      for (uint8_t& byte : set->bits) byte = static_cast<uint8_t>(~byte);
      set->bits[32] &= static_cast<uint8_t>(~1u);  // never the end of the text
    }
    // The automaton owns every set; the pointer stays valid when sets grows because each set is
    // separately allocated.
    out_.sets.push_back(std::move(set));
    return out_.sets.back().get();
  }

  // Made on first use and shared by every "." of this compile: all bytes except a line feed (and
  // carriage return under kLowAltPrecedence). Byte 32 stays zero, so "." never matches a line-end
  // code.
  const ClassSet* AnyCharSet() {
    if (dot_ == nullptr) {
      auto set = std::make_unique<ClassSet>();
      for (int v = 0; v < 256; ++v) set->Add(v);
      set->bits['\n' >> 3] &= static_cast<uint8_t>(~(1u << ('\n' & 7)));
      if (flags_ & kLowAltPrecedence)
        set->bits['\r' >> 3] &= static_cast<uint8_t>(~(1u << ('\r' & 7)));
      out_.sets.push_back(std::move(set));
      dot_ = out_.sets.back().get();
    }
    return dot_;
  }

  // --- Tree -------------------------------------------------------------------------------------

  int NewNode(const Node& node) {
    // Nodes are referred to by index because nodes_ reallocates as it grows.
    nodes_.push_back(node);
    return static_cast<int>(nodes_.size()) - 1;
  }

  // Each call adds one position and its leaf node; the cap is checked before anything is pushed.
  int Leaf(int32_t kind, const ClassSet* set = nullptr, uint8_t leafFlags = 0) {
    if (out_.positions.size() >= kMaxPositions) Fail("pattern too large", token_.offset);
    Position p;
    p.kind = kind;
    p.set = set;
    p.leafFlags = leafFlags;
    out_.positions.push_back(std::move(p));
    Node n;
    n.kind = kind;
    n.position = static_cast<int>(out_.positions.size()) - 1;
    return NewNode(n);
  }

  // A concatenation or alternation; a reversed compile takes the right operand first.
  int Make(int32_t kind, int left, int right) {
    Node n;
    n.kind = kind;
    // In a reversed compile "ab" becomes the concatenation of b then a, so the automaton reads the
    // text backwards.
    const bool swap = !(flags_ & kForward) && (kind == kConcat || kind == kAlternation);
    n.left = swap ? right : left;
    n.right = swap ? left : right;
    return NewNode(n);
  }

  int Closure(int child) {
    Node n;
    n.kind = kClosure;
    n.left = child;
    return NewNode(n);
  }

  // A copy of a subtree with positions of its own (class sets are shared, groups not numbered).
  int Copy(int root) {
    // Post-order copy with an explicit stack. Left is pushed last, so it finishes first; made then
    // holds left below right, which is why right is popped first.
    std::vector<std::pair<int, bool>> stack{{root, false}};
    std::vector<int> made;  // results of finished subtrees, in post-order
    while (!stack.empty()) {
      auto [id, expanded] = stack.back();
      stack.pop_back();
      // Copied by value: Leaf and NewNode push onto nodes_ and could move it under a reference.
      const Node n = nodes_[static_cast<size_t>(id)];
      if (!expanded && (n.left >= 0 || n.right >= 0)) {
        stack.push_back({id, true});
        if (n.right >= 0) stack.push_back({n.right, false});
        if (n.left >= 0) stack.push_back({n.left, false});
        continue;
      }
      Node c = n;
      c.copy = true;
      if (n.position >= 0) {
        const Position& from = out_.positions[static_cast<size_t>(n.position)];
        const int leaf = Leaf(from.kind, from.set, from.leafFlags);
        // Marked so Lists gives copied group leaves no number; they keep group 0.
        nodes_[static_cast<size_t>(leaf)].copy = true;
        made.push_back(leaf);
        continue;
      }
      if (n.right >= 0) {
        c.right = made.back();
        made.pop_back();
      }
      if (n.left >= 0) {
        c.left = made.back();
        made.pop_back();
      }
      made.push_back(NewNode(c));
    }
    return made.back();
  }

  // --- Grammar ----------------------------------------------------------------------------------

  bool StartsAtom() const {
    // Literals are the codes below 0x8000. Concatenation stops at "|", ")", the end, and
    // repetition tokens.
    const int32_t k = token_.kind;
    return k < 0x8000 || k == kClass || k == kGroupOpen || k == kLineStart || k == kLineEnd ||
           k == kAnyChar || k == kCursorMarker;
  }

  int Alternation() {
    int n = Concatenation();
    // Under kLowAltPrecedence "|" is handled in Item instead, so this loop is skipped.
    while (!(flags_ & kLowAltPrecedence) && token_.kind == kAlternation) {
      Next();
      n = Make(kAlternation, n, Concatenation());
    }
    // Any other token is a repetition after an item that was already repeated, as the second "*"
    // in "a**".
    if (token_.kind == kEndOfPattern || token_.kind == kGroupClose) return n;
    // Reached under kLowAltPrecedence, for example "a*|b", where "|" follows a repeated item.
    if (token_.kind == kAlternation) Fail("\"|\" after a repeated item", token_.offset);
    Fail(std::string("\"") + pattern_[static_cast<size_t>(token_.offset)] +
             "\" after a repeated item",
         token_.offset);
  }

  int Concatenation() {
    // Left-associative: "abc" is the concatenation of (ab) and c.
    int n = Item();
    while (StartsAtom()) n = Make(kConcat, n, Item());
    return n;
  }

  int Item() {
    // Under kLowAltPrecedence "|" binds atoms tighter than concatenation, so "ab|cd" means a, then
    // b or c, then d.
    std::vector<int> chain;  // atoms joined by "|" under low-precedence alternation
    int n = Atom();
    while ((flags_ & kLowAltPrecedence) && token_.kind == kAlternation) {
      Next();
      chain.push_back(n);
      n = Atom();
    }
    // Leaf flags are set only when the repeated item is a single leaf.
    const bool leaf = nodes_[static_cast<size_t>(n)].position >= 0;
    switch (token_.kind) {
      case kClosure:
        if (leaf)
          out_.positions[static_cast<size_t>(nodes_[static_cast<size_t>(n)].position)].leafFlags |=
              kLeafStar;
        n = Closure(n);
        Next();
        break;
      case kPlus: {
        if (leaf)
          out_.positions[static_cast<size_t>(nodes_[static_cast<size_t>(n)].position)].leafFlags |=
              kLeafPlusFirst;
        // x+ becomes x followed by x*, with the copy given its own positions.
        const int copy = Copy(n);
        if (leaf) {
          Position& p =
              out_.positions[static_cast<size_t>(nodes_[static_cast<size_t>(copy)].position)];
          // The copy inherited kLeafPlusFirst from the line above, so it is swapped for kLeafStar.
          p.leafFlags = static_cast<uint8_t>((p.leafFlags & ~kLeafPlusFirst) | kLeafStar);
        }
        n = Make(kConcat, n, Closure(copy));
        Next();
        break;
      }
      case kOptional: {
        Node empty;
        empty.kind = kEmpty;
        // x? becomes x or the empty node.
        n = Make(kAlternation, n, NewNode(empty));
        Next();
        break;
      }
      default:
        break;
    }
    // Right fold keeping written order: chain a, b and n = c* give a | (b | c*), the repetition
    // applying only to the last atom.
    for (size_t i = chain.size(); i-- > 0;) n = Make(kAlternation, chain[i], n);
    return n;
  }

  int Atom() {
    const Token t = token_;
    switch (t.kind) {
      case kAnyChar:
        Next();
        // "." is a class leaf using the shared set, flagged kLeafDot for the start-candidate
        // filter.
        return Leaf(kClass, AnyCharSet(), kLeafDot);
      case kClass:
        Next();
        return Leaf(kClass, t.set);
      case kLineStart:
      case kLineEnd:
      case kCursorMarker:
        Next();
        return Leaf(t.kind);
      case kGroupOpen: {
        if (++nesting_ > kMaxNesting) Fail("groups nested too deep", t.offset);
        // Only a tagged compile makes group leaves; otherwise "(ab)" compiles as plain "ab".
        const int open = (flags_ & kTagged) ? Leaf(kGroupOpen) : -1;
        Next();
        int inner = Alternation();
        if (token_.kind != kGroupClose) Fail("\"(\" without \")\"", t.offset);
        if (open >= 0) inner = Make(kConcat, Make(kConcat, open, inner), Leaf(kGroupClose));
        --nesting_;
        Next();
        return inner;
      }
      case kEndOfPattern:
        // "empty pattern" only at offset 0; "a|" ends where an item is expected, and "()" fails
        // below at ")".
        Fail(t.offset == 0 ? "empty pattern" : "pattern ends where an item is expected", t.offset);
      case kClosure:
      case kPlus:
      case kOptional:
        Fail(std::string("nothing for \"") + pattern_[static_cast<size_t>(t.offset)] +
                 "\" to repeat",
             t.offset);
      case kAlternation:
        Fail("\"|\" where an item is expected", t.offset);
      case kGroupClose:
        Fail("\")\" where an item is expected", t.offset);
      default:
        Next();
        return Leaf(t.kind);
    }
  }

  // --- Lists and follow lists -------------------------------------------------------------------

  struct NodeLists {
    bool nullable = false;
    std::vector<int32_t> first, last;
  };

  // The count accumulates over the whole compile; its error reports offset 0.
  void Count(size_t n) {
    entries_ += n;
    if (entries_ > kMaxListEntries) Fail("pattern too large", 0);
  }

  void AddFollow(const std::vector<int32_t>& from, const std::vector<int32_t>& to) {
    // The product is counted before any entry is added, so a blow-up fails before it allocates.
    Count(from.size() * to.size());
    for (int32_t p : from)
      for (int32_t q : to) pending_[static_cast<size_t>(p)].push_back(q);
  }

  // Walks the tree post-order so both children's lists are ready at their parent; pending_ gathers
  // each position's followers in the order they are found.
  void Lists(int root) {
    std::vector<NodeLists> lists(nodes_.size());
    pending_.assign(out_.positions.size(), {});
    std::vector<int> groupStack;
    int groupCounter = 0;
    std::vector<std::pair<int, bool>> stack{{root, false}};
    while (!stack.empty()) {
      auto [id, expanded] = stack.back();
      stack.pop_back();
      const Node& n = nodes_[static_cast<size_t>(id)];
      if (!expanded && (n.left >= 0 || n.right >= 0)) {
        stack.push_back({id, true});
        if (n.right >= 0) stack.push_back({n.right, false});
        if (n.left >= 0) stack.push_back({n.left, false});
        continue;
      }
      NodeLists& l = lists[static_cast<size_t>(id)];
      if (n.position >= 0) {
        l.first = l.last = {n.position};
        Position& p = out_.positions[static_cast<size_t>(n.position)];
        if (n.kind == kGroupOpen && !n.copy) {
          ++groupCounter;
          groupStack.push_back(groupCounter);
          // Groups are numbered in the order their opening leaves are met; numbers above
          // kMaxGroups are kept as 0 while the counter keeps pairing opens with closes.
          p.group = groupCounter <= kMaxGroups ? static_cast<uint8_t>(groupCounter) : 0;
        } else if (n.kind == kGroupClose && !n.copy && !groupStack.empty()) {
          const int g = groupStack.back();
          groupStack.pop_back();
          p.group = g <= kMaxGroups ? static_cast<uint8_t>(g) : 0;
        }
        Count(2);
        continue;
      }
      // A missing child falls back to the node's own, still empty, lists, so a closure or empty
      // node reads nothing extra.
      NodeLists& a = lists[static_cast<size_t>(n.left >= 0 ? n.left : id)];
      NodeLists& b = lists[static_cast<size_t>(n.right >= 0 ? n.right : id)];
      switch (n.kind) {
        case kEmpty:
          l.nullable = true;
          break;
        case kClosure:
          l.nullable = true;
          l.first = std::move(a.first);
          l.last = std::move(a.last);
          // The last-to-first links are what let the closure repeat.
          AddFollow(l.last, l.first);
          break;
        case kAlternation:
          l.nullable = a.nullable || b.nullable;
          l.first = std::move(a.first);
          l.first.insert(l.first.end(), b.first.begin(), b.first.end());
          l.last = std::move(a.last);
          l.last.insert(l.last.end(), b.last.begin(), b.last.end());
          break;
        case kConcat:
          l.nullable = a.nullable && b.nullable;
          AddFollow(a.last, b.first);
          l.first = a.first;
          // For "a*b" the first list is {a, b}: the closure can match nothing.
          if (a.nullable) l.first.insert(l.first.end(), b.first.begin(), b.first.end());
          // When b cannot be empty, the last list is b's alone.
          if (b.nullable) l.last = a.last;
          l.last.insert(l.last.end(), b.last.begin(), b.last.end());
          break;
        default:
          break;
      }
      Count(l.first.size() + l.last.size());
      // Each child has one parent, so its lists are freed once used.
      if (n.left >= 0) lists[static_cast<size_t>(n.left)] = {};
      if (n.right >= 0) lists[static_cast<size_t>(n.right)] = {};
    }
    out_.groupCount = std::min(groupCounter, kMaxGroups);
    // Without the maximal bit every new follower goes in front (the way out of a closure is tried
    // before another pass), with it at the back. A repeated follower is kept once, where it is
    // tried first: trying it again from the same place could only fail again.
    std::vector<int> seen(out_.positions.size(), -1);
    const bool maximal = flags_ & kMaximal;
    for (size_t p = 0; p < pending_.size(); ++p) {
      std::vector<int32_t>& in = pending_[p];
      // For "a*b" the closure adds a to a's followers before the concatenation adds b, so a's
      // follow list is [b, a] by default and [a, b] with kMaximal.
      if (!maximal) std::reverse(in.begin(), in.end());
      std::vector<int32_t>& follow = out_.positions[p].follow;
      for (int32_t q : in) {
        // seen holds the last position that took q, so it needs no clearing between positions.
        if (seen[static_cast<size_t>(q)] == static_cast<int>(p)) continue;
        seen[static_cast<size_t>(q)] = static_cast<int>(p);
        follow.push_back(q);
      }
      in = {};
    }
  }

  std::string_view pattern_;
  size_t at_ = 0;
  uint32_t flags_;
  Automaton& out_;
  Token token_;
  std::vector<Node> nodes_;
  std::vector<std::vector<int32_t>> pending_;
  const ClassSet* dot_ = nullptr;
  int nesting_ = 0;
  size_t entries_ = 0;
};

// Returns -1 for a non-hex character, which ends a hex run.
int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string CompileError::Message() const {
  // The offset is shown 1-based: offset 3 prints "(at 4)".
  return std::string(kBadPatternMessage) + " " + detail + " (at " + std::to_string(offset + 1) +
         ")";
}

int ReadEscape(const char*& p, const char* end) {
  if (p >= end) return '\\';
  const int c = static_cast<uint8_t>(*p++);
  // Octal runs take any number of digits: "\101" is 65. "\8" is not octal and falls to the default
  // below.
  if (c >= '0' && c <= '7') {
    int value = c - '0';
    while (p < end && *p >= '0' && *p <= '7') value = std::min(value * 8 + (*p++ - '0'), 0xFFFF);
    return value;
  }
  if (c == 'x' || c == 'X') {
    // "\x" with no hex digit after it gives "x" and consumes nothing more.
    if (p >= end || HexDigit(static_cast<uint8_t>(*p)) < 0) return 'x';
    int value = 0;
    while (p < end && HexDigit(static_cast<uint8_t>(*p)) >= 0)
      value = std::min(value * 16 + HexDigit(static_cast<uint8_t>(*p++)), 0xFFFF);
    return value;
  }
  switch (c) {
    case 'b':
      return 8;
    case 'f':
      return 12;
    case 'n':
      return 10;
    case 'r':
      return 13;
    case 't':
      return 9;
    default:
      // Any other escaped character stands for itself, so "\." is a literal dot.
      return c;
  }
}

// The partly filled automaton is released by the unique_ptr on failure; running out of memory is
// reported like a pattern that is too large.
std::unique_ptr<Automaton> Compile(std::string_view pattern, uint32_t flags, CompileError* error) {
  auto out = std::make_unique<Automaton>();
  try {
    Compiler(pattern, flags, *out).Run();
  } catch (const Failure& f) {
    if (error) *error = CompileError{f.detail, f.offset};
    return nullptr;
  } catch (const std::bad_alloc&) {
    if (error) *error = CompileError{"pattern too large", 0};
    return nullptr;
  }
  return out;
}

}  // namespace vq::re
