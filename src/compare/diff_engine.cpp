// The line difference engine: compares one reference text with one or more target texts, line by
// line, with Heckel's unique-line method, and reads the result back as a merged listing or as
// line-against-line matches.
//
// Data structure (one comparison at a time, from DiffBegin to DiffEnd):
//
//   distinct-line table (memory)                      line tables (store blocks, swapped as needed)
//   index: open addressing, slot -> entry + 1          reference: [entry, match t0, match t1, ...]
//   entries: hash32, length, first position,           target t:  [entry, match]
//            reference line, count in reference        one record per line, packed into 8192-byte
//   counts: one byte per entry per target              blocks; a vector of block numbers indexes
//   them
//
//   Texts are chains of store blocks: a buffer's own chain, or a chain of descriptors over a file
//   read on demand. A line is never copied out of the store except into the line buffer: an entry
//   keeps the position of the first occurrence of its text, and every line is read back from
//   there (equal entries mean equal bytes).
//
// Loading a text streams its chain block by block (each block pinned while its lines are hashed in
// place; a line that runs across blocks is gathered in the line buffer), so a text is walked once
// and memory grows with the number of distinct lines, not with the bytes.
//
// Invariants:
//  1. Two lines have the same entry exactly when their bytes are equal, line end included (a 32-bit
//     hash finds candidates; the bytes decide).
//  2. A match is recorded on both sides: reference line i's slot for target t holds j exactly when
//     line j of target t holds i. Matches are one to one.
//  3. Occurrence counts saturate at 2 (0, 1, "two or more").
//  4. Every block, pin and file slot the comparison took is given back by DiffEnd, and by a failed
//     DiffBegin or DiffFile for what that call took.
#include "compare/diff_engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ground/errors.h"
#include "platform/os_files.h"
#include "platform/path.h"
#include "storage/buffer.h"
#include "store/block_store.h"
#include "store/seams.h"
#include "velquill/compare.h"

namespace vq::compare {
namespace {

// The furthest the third matching rule walks over unmatched reference lines: keeps reversed texts
// made of repeated lines from costing time quadratic in their length.
constexpr int32_t kMaxWalk = 4096;

// Thrown when the store has no block number or frame left for a table: the comparison that needed
// it fails, nothing else does.
struct OutOfBlocks {};

// ---- Line tables in store blocks ------------------------------------------------------------

// Fixed-size records of 32-bit fields in store blocks. The block being read or written is pinned
// until the table moves to another block, so a record pointer stays valid across store calls that
// touch other blocks.
class LineTable {
 public:
  explicit LineTable(int width = 2) : width_(width), perBlock_(BLOCK_SIZE / (width * 4)) {}
  ~LineTable() { Release(); }
  LineTable(const LineTable&) = delete;
  LineTable& operator=(const LineTable&) = delete;

  int32_t size() const { return count_; }

  void Append(int32_t first, int32_t rest) {
    if (count_ % perBlock_ == 0) {
      const BlockId id = VmNewBlock();
      if (id == kNoBlock) throw OutOfBlocks{};
      blocks_.push_back(id);
    }
    int32_t* rec = Slot(count_++, true);
    rec[0] = first;
    for (int i = 1; i < width_; ++i) rec[i] = rest;
  }
  int32_t Get(int32_t line, int field) { return Slot(line, false)[field]; }
  void Set(int32_t line, int field, int32_t value) { Slot(line, true)[field] = value; }

  void Release() {
    Unpin();
    for (BlockId id : blocks_) VmFreeBlock(id);
    blocks_.clear();
    count_ = 0;
  }

  // Lets the pinned block go (it may then be evicted like any other).
  void Unpin() {
    if (pinnedIndex_ != kNone) VmUnlockBlock(blocks_[pinnedIndex_]);
    pinnedIndex_ = kNone;
    dirty_ = false;
  }

 private:
  int32_t* Slot(int32_t line, bool write) {
    const size_t index = static_cast<size_t>(line / perBlock_);
    if (index != pinnedIndex_) {
      Unpin();
      data_ = VmLockBlock(blocks_[index]);
      if (data_ == nullptr) throw OutOfBlocks{};
      pinnedIndex_ = index;
    }
    if (write && !dirty_) {
      VmBlockForWrite(blocks_[index]);
      dirty_ = true;
    }
    return reinterpret_cast<int32_t*>(data_) + (line % perBlock_) * width_;
  }

  static constexpr size_t kNone = ~size_t{0};
  int width_;
  int perBlock_;
  int32_t count_ = 0;
  std::vector<BlockId> blocks_;
  size_t pinnedIndex_ = kNone;
  uint8_t* data_ = nullptr;
  bool dirty_ = false;
};

// ---- Texts ------------------------------------------------------------------------------------

struct Text {
  explicit Text(int width) : table(width) {}
  int options = 0;
  std::string passedName;
  std::string desc;
  bool hasDesc = false;
  HBUFFER buffer = nullptr;    // the buffer whose chain is used in place, or null
  BlockId first = kNoBlock;    // the text's chain
  bool ownsChain = false;      // a chain over a file, made for this comparison
  uint8_t slot = kSlotUnused;  // the file's backing slot
  bool ownsSlot = false;       // the slot was opened for this comparison
  int64_t size = 0;
  int32_t matched = 0;
  LineTable table;  // reference: entry, one match per target; target: entry, match

  ~Text() {
    table.Release();
    if (ownsChain) VmFreeChain(first);
    if (ownsSlot && slot != kSlotUnused && !VmSlotReferenced(slot)) FileSlotFree(slot);
  }
};

struct Entry {
  uint32_t hash;
  uint16_t length;
  uint8_t refCount;
  uint8_t spare;
  int32_t refLine;   // first occurrence in the reference (0-based), -1 when none
  TextPos firstPos;  // where the text of the first occurrence is
};
static_assert(sizeof(Entry) == 24);

// ---- The comparison ---------------------------------------------------------------------------

constexpr int kChunkBits = 16;

struct Comparison {
  unsigned targets = 0;
  std::unique_ptr<Text> ref;
  std::vector<std::unique_ptr<Text>> tgt;

  // Distinct lines: entries in fixed chunks (no reallocation peak), the index over them.
  std::vector<std::unique_ptr<Entry[]>> chunks;
  int32_t entryCount = 0;
  std::vector<std::vector<uint8_t>> tgtCounts;  // per target, per entry
  std::vector<uint32_t> index;                  // entry + 1, 0 = empty
  int indexBits = 0;

  // Listing state.
  unsigned listTarget = 0;
  int32_t listTgtLine = 0;
  int32_t listRefLine = 0;
  bool listing = false;
  bool crossed = false;

  Entry& At(int32_t e) { return chunks[e >> kChunkBits][e & ((1 << kChunkBits) - 1)]; }
};

std::unique_ptr<Comparison> g_cmp;
char g_lineBuffer[BLOCK_SIZE];

uint64_t HashBytes(const uint8_t* p, size_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

uint32_t IndexSlot(uint32_t hash, int bits) {
  return static_cast<uint32_t>((static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >>
                               (64 - bits));
}

void RebuildIndex(Comparison& c, int bits) {
  c.index.assign(size_t{1} << bits, 0);
  c.indexBits = bits;
  const uint32_t mask = (1u << bits) - 1;
  for (int32_t e = 0; e < c.entryCount; ++e) {
    uint32_t slot = IndexSlot(c.At(e).hash, bits);
    while (c.index[slot] != 0) slot = (slot + 1) & mask;
    c.index[slot] = static_cast<uint32_t>(e) + 1;
  }
}

// Reads `length` bytes of text from `pos` on, following the chain, into `out`.
void ReadText(TextPos pos, int length, char* out) {
  BlockId block = TextPosBlock(pos);
  int offset = TextPosOffset(pos);
  while (length > 0 && block != kNoBlock) {
    const uint8_t* data = VmBlockData(block);
    const BlockDesc& d = VmDesc(block);
    const int take = std::min(length, std::max(0, d.length - offset));
    std::memcpy(out, data + offset, static_cast<size_t>(take));
    out += take;
    length -= take;
    offset = 0;
    block = d.next;
  }
  if (length > 0) std::memset(out, 0, static_cast<size_t>(length));
}

// True when the text at `pos` starts with the `length` bytes at `bytes`.
bool SameText(TextPos pos, const uint8_t* bytes, int length) {
  BlockId block = TextPosBlock(pos);
  int offset = TextPosOffset(pos);
  while (length > 0) {
    if (block == kNoBlock) return false;
    const uint8_t* data = VmBlockData(block);
    const BlockDesc& d = VmDesc(block);
    const int take = std::min(length, std::max(0, d.length - offset));
    if (std::memcmp(data + offset, bytes, static_cast<size_t>(take)) != 0) return false;
    bytes += take;
    length -= take;
    offset = 0;
    block = d.next;
  }
  return true;
}

// The entry of a line's text, made when the text is new. `refLine` is the line's number when the
// reference is being loaded, else -1.
int32_t EntryFor(Comparison& c, const uint8_t* bytes, int length, uint32_t hash, TextPos pos,
                 int32_t refLine) {
  const uint32_t mask = (1u << c.indexBits) - 1;
  uint32_t slot = IndexSlot(hash, c.indexBits);
  for (;;) {
    const uint32_t found = c.index[slot];
    if (found == 0) break;
    Entry& e = c.At(static_cast<int32_t>(found - 1));
    if (e.hash == hash && e.length == length && SameText(e.firstPos, bytes, length))
      return static_cast<int32_t>(found - 1);
    slot = (slot + 1) & mask;
  }
  const int32_t id = c.entryCount;
  if ((id >> kChunkBits) >= static_cast<int32_t>(c.chunks.size()))
    c.chunks.push_back(std::make_unique<Entry[]>(size_t{1} << kChunkBits));
  c.At(id) = Entry{hash, static_cast<uint16_t>(length), 0, 0, refLine, pos};
  ++c.entryCount;
  for (auto& counts : c.tgtCounts) counts.push_back(0);
  c.index[slot] = static_cast<uint32_t>(id) + 1;
  if (static_cast<uint64_t>(c.entryCount) * 4 > (uint64_t{1} << c.indexBits) * 3)
    RebuildIndex(c, c.indexBits + 1);
  return id;
}

// While a text is read from a file, the current buffer's end-at-Ctrl-Z setting must not cut it.
class PlainFileReads {
 public:
  PlainFileReads() : saved_(g_storeSeams.currentBufferStopsAtCtrlZ) {
    g_storeSeams.currentBufferStopsAtCtrlZ = [] { return false; };
  }
  ~PlainFileReads() { g_storeSeams.currentBufferStopsAtCtrlZ = saved_; }

 private:
  bool (*saved_)();
};

struct PendingLine {
  const uint8_t* bytes;
  int length;
  TextPos pos;
  uint32_t hash;
};

// Streams the lines of a chain: calls line(bytes, length, hash, position) for each, in order. Each
// block is pinned while its lines are handed out; a line that runs over a block boundary is
// gathered in the line buffer. The lines of a block are hashed first and their index slots
// fetched ahead, so the table lookups do not wait on memory one line at a time.
template <class OnLine>
void StreamLines(Comparison& c, BlockId first, OnLine&& line) {
  uint8_t* gather = reinterpret_cast<uint8_t*>(g_lineBuffer);
  int carried = 0;
  TextPos carriedPos = 0;
  std::vector<PendingLine> batch;
  batch.reserve(BLOCK_SIZE / 2);
  auto hashOf = [](const uint8_t* bytes, int length) {
    return static_cast<uint32_t>(HashBytes(bytes, static_cast<size_t>(length)));
  };
  auto flush = [&] {
    constexpr size_t kAhead = 8;
    for (const PendingLine& p : batch) __builtin_prefetch(&c.index[IndexSlot(p.hash, c.indexBits)]);
    for (size_t k = 0; k < batch.size(); ++k) {
      if (k + kAhead < batch.size()) {
        const uint32_t found = c.index[IndexSlot(batch[k + kAhead].hash, c.indexBits)];
        if (found != 0) __builtin_prefetch(&c.At(static_cast<int32_t>(found - 1)));
      }
      line(batch[k].bytes, batch[k].length, batch[k].hash, batch[k].pos);
    }
    batch.clear();
  };
  for (BlockId id = first; id != kNoBlock;) {
    const uint8_t* data = VmLockBlock(id);
    if (data == nullptr) throw OutOfBlocks{};
    struct Unpin {
      BlockId id;
      ~Unpin() { VmUnlockBlock(id); }
    } unpin{id};
    const int length = std::clamp<int>(VmDesc(id).length, 0, BLOCK_SIZE);
    int offset = 0;
    while (offset < length) {
      if (carried > 0) {
        const int room = std::min(length - offset, kMaxLine - carried);
        const void* lf = std::memchr(data + offset, '\n', static_cast<size_t>(room));
        const int take =
            lf ? static_cast<int>(static_cast<const uint8_t*>(lf) - data) - offset + 1 : room;
        std::memcpy(gather + carried, data + offset, static_cast<size_t>(take));
        carried += take;
        offset += take;
        if (lf != nullptr || carried == kMaxLine) {
          line(gather, carried, hashOf(gather, carried), carriedPos);
          carried = 0;
        }
        continue;
      }
      const int room = std::min(length - offset, kMaxLine);
      const void* lf = std::memchr(data + offset, '\n', static_cast<size_t>(room));
      if (lf != nullptr || room == kMaxLine) {
        const int n =
            lf ? static_cast<int>(static_cast<const uint8_t*>(lf) - data) - offset + 1 : kMaxLine;
        batch.push_back({data + offset, n, MakeTextPos(id, offset), hashOf(data + offset, n)});
        offset += n;
      } else {
        carriedPos = MakeTextPos(id, offset);
        carried = length - offset;
        std::memcpy(gather, data + offset, static_cast<size_t>(carried));
        offset = length;
      }
    }
    flush();
    id = VmDesc(id).next;
  }
  if (carried > 0) line(gather, carried, hashOf(gather, carried), carriedPos);
}

// Finds a text by name and points `text` at its chain; false when there is none.
bool FindText(const char* name, int options, Text& text) {
  const int system = (options & DIFF_SYSTEM_BUFFERS) ? 1 : 0;
  if (!(options & DIFF_FILE_ONLY)) {
    HBUFFER b = BufFindBuffer(name, 0, system);
    if (b == nullptr) b = BufFindBuffer(name, 1, system);
    if (b != nullptr) {
      text.buffer = b;
      text.first = StateOf(b).firstBlock;
      return text.first != kNoBlock;
    }
    if (!(options & DIFF_FILE_FALLBACK)) return false;
  }
  const std::optional<std::string> path = NormalizePath(name);
  if (!path) return false;
  struct stat st {};
  if (os::Stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Every block of the file needs a descriptor: refuse what the store cannot number.
  if (st.st_size / BLOCK_SIZE > 0xF000) return false;
  uint8_t slot = FileSlotFind(path->c_str());
  if (slot == kSlotUnused) {
    slot = FileSlotOpen(path->c_str(), kSlotSource);
    if (slot == kSlotUnused) return false;
    text.ownsSlot = true;
  }
  text.slot = slot;
  text.size = st.st_size;
  text.first = VmNewChain(slot, st.st_size);
  if (text.first == kNoBlock) return false;
  text.ownsChain = true;
  return true;
}

void Describe(Text& text, const char* name, const char* desc) {
  text.passedName = name;
  text.hasDesc = desc != nullptr && *desc != '\0';
  if (text.hasDesc) text.desc = desc;
}

// Reads every line of a text into its line table, making and counting entries. `target` is the
// target's index, or -1 for the reference.
void LoadText(Comparison& c, Text& text, int target) {
  std::unique_ptr<PlainFileReads> plain;
  if (text.ownsChain) plain = std::make_unique<PlainFileReads>();
  int32_t line = 0;
  StreamLines(c, text.first, [&](const uint8_t* bytes, int length, uint32_t hash, TextPos pos) {
    const int32_t e = EntryFor(c, bytes, length, hash, pos, target < 0 ? line : -1);
    if (target < 0) {
      Entry& entry = c.At(e);
      if (entry.refLine < 0) entry.refLine = line;
      if (entry.refCount < 2) ++entry.refCount;
    } else {
      uint8_t& count = c.tgtCounts[static_cast<size_t>(target)][static_cast<size_t>(e)];
      if (count < 2) ++count;
    }
    text.table.Append(e, -1);
    ++line;
  });
}

// ---- Matching ---------------------------------------------------------------------------------

class Matcher {
 public:
  Matcher(Comparison& c, unsigned t)
      : c_(c),
        t_(t),
        ref_(*c.ref),
        tgt_(*c.tgt[t]),
        n_(ref_.table.size()),
        m_(tgt_.table.size()),
        counts_(c.tgtCounts[t]) {}

  void Run(bool undoCrossed) {
    Forward();
    Backward();
    if (undoCrossed) UndoCrossed();
  }

 private:
  int32_t RefEntry(int32_t i) { return ref_.table.Get(i, 0); }
  int32_t RefMatch(int32_t i) { return ref_.table.Get(i, 1 + static_cast<int>(t_)); }
  int32_t TgtEntry(int32_t j) { return tgt_.table.Get(j, 0); }
  int32_t TgtMatch(int32_t j) { return tgt_.table.Get(j, 1); }
  void Match(int32_t i, int32_t j) {
    ref_.table.Set(i, 1 + static_cast<int>(t_), j);
    tgt_.table.Set(j, 1, i);
    ++tgt_.matched;
  }
  void Unmatch(int32_t i, int32_t j) {
    ref_.table.Set(i, 1 + static_cast<int>(t_), -1);
    tgt_.table.Set(j, 1, -1);
    --tgt_.matched;
  }
  bool UniqueInBoth(int32_t e) {
    return c_.At(e).refCount == 1 && counts_[static_cast<size_t>(e)] == 1;
  }
  bool Free(int32_t i, int32_t e) { return RefMatch(i) < 0 && RefEntry(i) == e; }

  // The reference line with entry e furthest from r in the run of unmatched lines next to r in
  // direction `step`, or -1. The run only changes when a match is made, so its lines are indexed
  // once per (r, direction, match count): many target lines that walk the same run cost one walk.
  int32_t Walk(int32_t r, int step, int32_t e) {
    if (r != walkFrom_ || step != walkStep_ || tgt_.matched != walkMatched_) {
      walk_.clear();
      for (int32_t i = r + step; i >= 0 && i < n_ && (i - r) * step <= kMaxWalk && RefMatch(i) < 0;
           i += step)
        walk_[RefEntry(i)] = i;
      walkFrom_ = r;
      walkStep_ = step;
      walkMatched_ = tgt_.matched;
    }
    const auto found = walk_.find(e);
    return found == walk_.end() ? -1 : found->second;
  }

  // Target lines first to last; r is the reference line matched to the previous target line
  // (-1: none, so that the first lines are candidates for each other).
  void Forward() {
    int32_t r = -1;
    bool hasPrevious = false;
    for (int32_t j = 0; j < m_; ++j) {
      const int32_t match = TgtMatch(j);
      if (match >= 0) {
        r = match;
        hasPrevious = true;
        continue;
      }
      const int32_t e = TgtEntry(j);
      if (c_.At(e).refCount == 0) continue;
      if (UniqueInBoth(e)) {
        r = c_.At(e).refLine;
        hasPrevious = true;
        Match(r, j);
        continue;
      }
      if (r + 1 < n_ && Free(r + 1, e)) {
        Match(++r, j);
        hasPrevious = true;
        continue;
      }
      if (!hasPrevious) continue;
      // Walk back over the unmatched reference lines before r; the earliest equal one is taken.
      const int32_t earliest = Walk(r, -1, e);
      if (earliest >= 0) {
        Match(earliest, j);
        r = -1;
        hasPrevious = false;
      }
    }
  }

  // Target lines last to first; r is the reference line matched to the next target line (n: one
  // past the end, so that the last lines are candidates for each other).
  void Backward() {
    int32_t r = n_;
    bool hasNext = false;
    for (int32_t j = m_ - 1; j >= 0; --j) {
      const int32_t match = TgtMatch(j);
      if (match >= 0) {
        r = match;
        hasNext = true;
        continue;
      }
      const int32_t e = TgtEntry(j);
      if (c_.At(e).refCount == 0) continue;
      if (UniqueInBoth(e)) {
        r = c_.At(e).refLine;
        hasNext = true;
        Match(r, j);
        continue;
      }
      if (r - 1 >= 0 && Free(r - 1, e)) {
        Match(--r, j);
        hasNext = true;
        continue;
      }
      if (!hasNext) continue;
      const int32_t latest = Walk(r, 1, e);
      if (latest >= 0) {
        Match(latest, j);
        r = n_;
        hasNext = false;
      }
    }
  }

  // Walks both texts over their matched lines; where they cross, the shorter of the two crossed
  // blocks (the target's when they are equally long) loses its matches.
  void UndoCrossed() {
    int32_t i = 0;
    int32_t j = 0;
    for (;;) {
      while (i < n_ && RefMatch(i) < 0) ++i;
      while (j < m_ && TgtMatch(j) < 0) ++j;
      if (i >= n_ || j >= m_) return;
      const int32_t a = RefMatch(i);  // block A: reference lines from i, matched to targets from a
      const int32_t b = TgtMatch(j);  // block B: target lines from j, matched to references from b
      if (a == j) {
        ++i;
        ++j;
        continue;
      }
      int32_t lengthA = 1;
      int32_t lengthB = 1;
      for (;;) {
        if (!(j + lengthB < m_ && TgtMatch(j + lengthB) == b + lengthB)) {
          for (int32_t k = 0; k < lengthB; ++k) Unmatch(b + k, j + k);
          break;  // the reference walk goes on at block A's first line, i
        }
        ++lengthB;
        if (!(i + lengthA < n_ && RefMatch(i + lengthA) == a + lengthA)) {
          for (int32_t k = 0; k < lengthA; ++k) Unmatch(i + k, a + k);
          break;  // the target walk goes on at block B's first line, j
        }
        ++lengthA;
      }
    }
  }

  Comparison& c_;
  unsigned t_;
  Text& ref_;
  Text& tgt_;
  int32_t n_;
  int32_t m_;
  std::vector<uint8_t>& counts_;
  std::unordered_map<int32_t, int32_t> walk_;  // entry -> furthest line of the indexed run
  int32_t walkFrom_ = -2;
  int walkStep_ = 0;
  int32_t walkMatched_ = -1;
};

// Runs a body that reads texts from the store under traps for command and file errors (a file
// that changed under the comparison, a block that could not be read) and for a block number that
// is no longer valid (a buffer compared in place was edited or deleted since); false when one of
// them, or the store running out of blocks, ended the body.
// Each line table keeps one block pinned while it is being read; between calls only the listing
// keeps its two, so the pins never grow with the number of targets.
void ReleasePins() {
  if (!g_cmp) return;
  g_cmp->ref->table.Unpin();
  for (auto& t : g_cmp->tgt)
    if (t) t->table.Unpin();
}

template <class Body>
bool Guarded(Body&& body, bool keepPins = false) {
  struct Release {
    bool keep;
    ~Release() {
      if (!keep) ReleasePins();
    }
  } release{keepPins};
  bool done = false;
  try {
    ErrActivation self;
    ErrTry(self, ERR_VM_BAD_ID, ErrUnwindQuietly, [&] {
      ErrActivation inner;
      done = ErrTry(inner, ERR_CLASS_COMMAND | ERR_CLASS_FILE, ErrUnwindQuietly, body) == 0;
    });
  } catch (const OutOfBlocks&) {
    return false;
  }
  return done;
}

Text* Target(unsigned index) {
  if (!g_cmp || index >= g_cmp->targets) return nullptr;
  Text* t = g_cmp->tgt[index].get();
  return t;
}

// Copies the text of an entry into `out`; its length.
int CopyEntry(int32_t e, char* out) {
  const Entry& entry = g_cmp->At(e);
  int length = entry.length;
  const bool ok = Guarded([&] { ReadText(entry.firstPos, length, out); });
  return ok ? length : 0;
}

// Puts a listing line into the line buffer: the mark, then the entry's text. Runs guarded.
int ListLine(char mark, int32_t e) {
  const Entry& entry = g_cmp->At(e);
  g_lineBuffer[0] = mark;
  ReadText(entry.firstPos, entry.length, g_lineBuffer + 1);
  return entry.length + 1;
}

}  // namespace

int TgtMatchUnguarded(int line, unsigned index) {
  return g_cmp->tgt[index]->table.Get(line - 1, 1) + 1;
}

int32_t TgtEntryUnguarded(int line, unsigned index) {
  return g_cmp->tgt[index]->table.Get(line - 1, 0);
}

int CopyTgtLineUnguarded(int line, unsigned index, char* out) {
  const Entry& entry = g_cmp->At(TgtEntryUnguarded(line, index));
  ReadText(entry.firstPos, entry.length, out);
  return entry.length;
}

bool RunGuarded(const std::function<void()>& body) {
  return Guarded(body);
}

bool DiffOpen() {
  return g_cmp != nullptr;
}

}  // namespace vq::compare

using namespace vq;
using namespace vq::compare;

int DiffBegin(const char* name, const char* desc, int flags, unsigned targets) {
  if (g_cmp || name == nullptr || *name == '\0' || targets == 0 || targets > 255) return -1;
  WaitCursor wait;
  auto c = std::make_unique<Comparison>();
  c->targets = targets;
  c->tgt.resize(targets);
  c->tgtCounts.resize(targets);
  c->ref = std::make_unique<Text>(1 + static_cast<int>(targets));
  Text& ref = *c->ref;
  ref.options = flags;
  Describe(ref, name, desc);
  const bool ok = Guarded([&] {
    if (!FindText(name, flags, ref)) return;
    // Size the index for about one distinct line per 48 bytes of the reference.
    const int64_t expected = ref.size / 48 + 1024;
    int bits = 10;
    while (bits < 30 && (int64_t{1} << bits) * 3 < expected * 4) ++bits;
    RebuildIndex(*c, bits);
    LoadText(*c, ref, -1);
    g_cmp = std::move(c);
  });
  return ok && g_cmp ? 0 : -1;
}

int DiffFile(const char* name, const char* desc, int flags, unsigned index) {
  if (!g_cmp || name == nullptr || *name == '\0' || index >= g_cmp->targets || g_cmp->tgt[index])
    return -1;
  WaitCursor wait;
  Comparison& c = *g_cmp;
  auto text = std::make_unique<Text>(2);
  text->options = flags;
  Describe(*text, name, desc);
  const int32_t entriesBefore = c.entryCount;
  bool loaded = false;
  const bool ok = Guarded([&] {
    if (!FindText(name, flags, *text)) return;
    LoadText(c, *text, static_cast<int>(index));
    c.tgt[index] = std::move(text);
    Matcher(c, index).Run((flags & DIFF_UNDO_CROSSED) != 0);
    loaded = true;
  });
  if (ok && loaded) return 0;
  // Forget what the failed text added: its counts, its matches and the entries whose first
  // occurrence was in it (their text goes with it).
  if (c.tgt[index]) {
    Text& ref = *c.ref;
    Guarded([&] {
      for (int32_t i = 0; i < ref.table.size(); ++i)
        ref.table.Set(i, 1 + static_cast<int>(index), -1);
    });
    c.tgt[index].reset();
  }
  c.entryCount = entriesBefore;
  for (auto& counts : c.tgtCounts) counts.resize(static_cast<size_t>(entriesBefore));
  std::fill(c.tgtCounts[index].begin(), c.tgtCounts[index].end(), 0);
  RebuildIndex(c, c.indexBits);
  return -1;
}

int DiffEnd() {
  if (!g_cmp) return -1;
  g_cmp.reset();
  return 0;
}

int DiffGetFirstLine(unsigned index) {
  if (Target(index) == nullptr) return 0;
  g_cmp->listTarget = index;
  g_cmp->listTgtLine = 0;
  g_cmp->listRefLine = 0;
  g_cmp->listing = true;
  g_cmp->crossed = false;
  return DiffGetNextLine();
}

int DiffGetNextLine() {
  if (!g_cmp || !g_cmp->listing) return 0;
  Comparison& c = *g_cmp;
  Text* t = Target(c.listTarget);
  if (t == nullptr) return 0;
  LineTable& refTable = c.ref->table;
  const int32_t n = refTable.size();
  const int32_t m = t->table.size();
  int32_t& i = c.listRefLine;
  int32_t& j = c.listTgtLine;
  int result = 0;
  Guarded(
      [&] {
        if (!c.crossed && j < m) {
          const int32_t match = t->table.Get(j, 1);
          if (match < 0) {
            result = ListLine('+', t->table.Get(j++, 0));
            return;
          }
          if (match == i) {
            result = ListLine(' ', t->table.Get(j++, 0));
            i = match + 1;
            return;
          }
          if (match < i) c.crossed = true;  // a crossed match left in place: the listing ends early
        }
        if (i < n) {
          result = ListLine('-', refTable.Get(i++, 0));
          return;
        }
        c.listing = false;
      },
      true);
  return result;
}

int DiffGetRefLine(int line) {
  if (!g_cmp || line < 1 || line > g_cmp->ref->table.size()) return 0;
  int32_t e = -1;
  if (!Guarded([&] { e = g_cmp->ref->table.Get(line - 1, 0); })) return 0;
  return CopyEntry(e, g_lineBuffer);
}

int DiffGetTgtLine(int line, unsigned index) {
  Text* t = Target(index);
  if (t == nullptr || line < 1 || line > t->table.size()) return 0;
  int length = 0;
  Guarded([&] { length = CopyTgtLineUnguarded(line, index, g_lineBuffer); });
  return length;
}

char* DiffQLineBuffer() {
  return g_lineBuffer;
}

int DiffQMatchingRefLine(int line, unsigned index) {
  Text* t = Target(index);
  if (t == nullptr || line < 1 || line > t->table.size()) return 0;
  int32_t match = -1;
  Guarded([&] { match = t->table.Get(line - 1, 1); });
  return match + 1;
}

int DiffQMatchingTgtLine(int line, unsigned index) {
  if (Target(index) == nullptr || line < 1 || line > g_cmp->ref->table.size()) return 0;
  int32_t match = -1;
  Guarded([&] { match = g_cmp->ref->table.Get(line - 1, 1 + static_cast<int>(index)); });
  return match + 1;
}

int DiffQRefLines() {
  return g_cmp ? g_cmp->ref->table.size() : 0;
}

int DiffQTgtLines(unsigned index) {
  Text* t = Target(index);
  return t ? t->table.size() : 0;
}

const char* DiffQRefName() {
  return g_cmp ? g_cmp->ref->passedName.c_str() : nullptr;
}

const char* DiffQTgtName(unsigned index) {
  Text* t = Target(index);
  return t ? t->passedName.c_str() : nullptr;
}

const char* DiffQRefDesc() {
  return g_cmp && g_cmp->ref->hasDesc ? g_cmp->ref->desc.c_str() : nullptr;
}

const char* DiffQTgtDesc(unsigned index) {
  Text* t = Target(index);
  return t && t->hasDesc ? t->desc.c_str() : nullptr;
}
