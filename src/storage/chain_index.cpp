// The chain summary: runs of up to 32 consecutive blocks, in chain order, with a Fenwick tree of
// their bytes, their known line ends and their blocks whose line ends were never counted.
//
// Invariants:
//  1. A summarised chain's blocks carry the number of their run in their descriptor; the runs of
//     one chain, in order, cover it from its first block to its last without overlap.
//  2. A run's bytes are the sum of its blocks' lengths. Its line ends are exact when it has no
//     block of unknown count; otherwise they are recounted from the descriptors (reading the
//     blocks never read) before they are used, so a count established behind the summary's back
//     (any reader may read a block first) is never missed.
//  3. Splitting and merging runs, the only changes that renumber runs, cost O(runs); a change of
//     length costs O(log runs); a query costs O(log runs) plus a walk inside one run.
//  4. A chain whose summary cannot be trusted (its first block is no longer its first run's) is
//     summarised afresh; buffers that stop their text at Ctrl-Z are never summarised, because a
//     first read may shorten their blocks.
#include "storage/chain_index.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "store/seams.h"

namespace vq {
namespace {

constexpr uint32_t kRunMax = 32;
constexpr uint32_t kRunBuilt = 16;
int g_minimumBlocks = 128;

struct Fenwick {
  std::vector<int64_t> tree;  // 1-based

  void Build(const std::vector<int64_t>& values) {
    const size_t n = values.size();
    tree.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
      tree[i] += values[i - 1];
      const size_t up = i + (i & (~i + 1));
      if (up <= n) tree[up] += tree[i];
    }
  }
  void Add(size_t i, int64_t delta) {
    for (++i; i < tree.size(); i += i & (~i + 1)) tree[i] += delta;
  }
  // Sum of the first n values.
  int64_t Prefix(size_t n) const {
    int64_t sum = 0;
    for (; n > 0; n -= n & (~n + 1)) sum += tree[n];
    return sum;
  }
  // The largest n whose prefix sum is at most `value` (values are never negative).
  size_t Search(int64_t value) const {
    const size_t n = tree.size() - 1;
    size_t step = 1;
    while (step * 2 <= n) step *= 2;
    size_t at = 0;
    for (; step > 0; step /= 2) {
      if (at + step <= n && tree[at + step] <= value) {
        at += step;
        value -= tree[at];
      }
    }
    return at;
  }
};

struct Index;

struct Run {
  BlockId first = kNoBlock;
  uint32_t count = 0;
  int64_t bytes = 0;
  int64_t lines = 0;
  uint32_t unknown = 0;  // blocks whose line ends were not counted when last looked at
  uint32_t index = 0;    // place in its chain's order
  Index* owner = nullptr;
};

struct Index {
  BlockId first = kNoBlock;
  std::vector<uint32_t> order;
  Fenwick bytes;
  Fenwick lines;
  Fenwick unknown;
};

std::vector<Run> g_runs;
std::vector<uint32_t> g_freeRuns;
std::unordered_map<BlockId, std::unique_ptr<Index>> g_indexes;

BlockDesc& D(BlockId b) {
  return VmDesc(b);
}

uint32_t NewRun(Index* owner) {
  uint32_t id;
  if (!g_freeRuns.empty()) {
    id = g_freeRuns.back();
    g_freeRuns.pop_back();
  } else {
    id = static_cast<uint32_t>(g_runs.size());
    g_runs.emplace_back();
  }
  g_runs[id] = Run{};
  g_runs[id].owner = owner;
  return id;
}

Index* OwnerOf(BlockId block) {
  const BlockId run = D(block).run;
  return run < g_runs.size() ? g_runs[run].owner : nullptr;
}

// Renumbers the runs and rebuilds the trees after runs were added or removed.
void Renumber(Index& x) {
  std::vector<int64_t> bytes, lines, unknown;
  bytes.reserve(x.order.size());
  lines.reserve(x.order.size());
  unknown.reserve(x.order.size());
  for (size_t i = 0; i < x.order.size(); ++i) {
    Run& r = g_runs[x.order[i]];
    r.index = static_cast<uint32_t>(i);
    bytes.push_back(r.bytes);
    lines.push_back(r.lines);
    unknown.push_back(r.unknown);
  }
  x.bytes.Build(bytes);
  x.lines.Build(lines);
  x.unknown.Build(unknown);
}

// Counts a block into a run (its line ends only when they are known).
void Count(Run& r, const BlockDesc& d) {
  r.bytes += d.length;
  if (d.newlineCount == kNewlinesUnknown)
    ++r.unknown;
  else
    r.lines += d.newlineCount;
}

// Forgets a summary; with `resetBlocks` its chain is still whole and its blocks are unmarked.
void Drop(BlockId first, bool resetBlocks) {
  auto it = g_indexes.find(first);
  if (it == g_indexes.end()) return;
  Index* x = it->second.get();
  if (resetBlocks) {
    for (BlockId b = first; b != kNoBlock; b = D(b).next) {
      if (OwnerOf(b) == x) D(b).run = kNoRun;
    }
  }
  for (uint32_t id : x->order) {
    g_runs[id].owner = nullptr;
    g_freeRuns.push_back(id);
  }
  g_indexes.erase(it);
}

Index* Build(BlockId first) {
  int blocks = 0;
  for (BlockId b = first; b != kNoBlock && blocks < g_minimumBlocks; b = D(b).next) ++blocks;
  if (blocks < g_minimumBlocks) return nullptr;
  auto x = std::make_unique<Index>();
  x->first = first;
  uint32_t run = kNoRun;
  for (BlockId b = first; b != kNoBlock; b = D(b).next) {
    if (run == kNoRun || g_runs[run].count == kRunBuilt) {
      run = NewRun(x.get());
      g_runs[run].first = b;
      x->order.push_back(run);
    }
    Run& r = g_runs[run];
    ++r.count;
    Count(r, D(b));
    D(b).run = run;
  }
  Renumber(*x);
  Index* out = x.get();
  g_indexes[first] = std::move(x);
  return out;
}

// The trusted summary of the chain starting at `first`, made when there is none.
Index* Get(BlockId first) {
  if (g_storeSeams.currentBufferStopsAtCtrlZ()) return nullptr;
  auto it = g_indexes.find(first);
  if (it != g_indexes.end()) {
    Index* x = it->second.get();
    const BlockId run = D(first).run;
    if (run < g_runs.size() && g_runs[run].owner == x && g_runs[run].index == 0 &&
        g_runs[run].first == first)
      return x;
    Drop(first, false);
  }
  return Build(first);
}

// Recounts a run from its descriptors; with `read`, its blocks that were never read are read
// first. True when every block of the run is counted.
bool Recount(Index& x, Run& r, bool read = true) {
  int64_t lines = 0;
  uint32_t unknown = 0;
  BlockId b = r.first;
  for (uint32_t i = 0; i < r.count && b != kNoBlock; ++i, b = D(b).next) {
    if (read && D(b).newlineCount == kNewlinesUnknown) VmBlockData(b);
    if (D(b).newlineCount != kNewlinesUnknown)
      lines += D(b).newlineCount;
    else
      ++unknown;
  }
  x.lines.Add(r.index, lines - r.lines);
  x.unknown.Add(r.index, static_cast<int64_t>(unknown) - static_cast<int64_t>(r.unknown));
  r.lines = lines;
  r.unknown = unknown;
  return unknown == 0;
}

// Cuts a run that grew too long in two halves.
void SplitRun(Index& x, uint32_t id) {
  const uint32_t half = g_runs[id].count / 2;
  BlockId middle = g_runs[id].first;
  for (uint32_t i = 0; i < half; ++i) middle = D(middle).next;
  const uint32_t added = NewRun(&x);  // may move g_runs: no references held across it
  Run& r = g_runs[id];
  Run& n = g_runs[added];
  n.first = middle;
  n.count = r.count - half;
  r.count = half;
  BlockId b = middle;
  for (uint32_t i = 0; i < n.count; ++i, b = D(b).next) {
    Count(n, D(b));
    D(b).run = added;
  }
  r.bytes -= n.bytes;
  r.lines -= n.lines;
  r.unknown -= std::min(r.unknown, n.unknown);
  x.order.insert(x.order.begin() + r.index + 1, added);
  Renumber(x);
}

}  // namespace

void ChainLinked(BlockId before, BlockId added) {
  Index* x = OwnerOf(before);
  if (x == nullptr) return;
  const uint32_t id = D(before).run;
  D(added).run = id;
  if (++g_runs[id].count > kRunMax) SplitRun(*x, id);
}

void ChainMerged(BlockId survivor, BlockId absorbed) {
  Index* x = OwnerOf(absorbed);
  if (x == nullptr) return;
  const uint32_t to = D(survivor).run;
  const uint32_t from = D(absorbed).run;
  D(absorbed).run = kNoRun;
  if (OwnerOf(survivor) != x) {
    Drop(x->first, true);
    return;
  }
  Run& r = g_runs[from];
  --r.count;
  if (to == from) return;  // the bytes stay in the run
  // The absorbed block starts its run: its bytes and line ends move to the run before.
  const int64_t bytes = D(absorbed).length;
  const int64_t lines = D(absorbed).newlineCount == kNewlinesUnknown ? 0 : D(absorbed).newlineCount;
  Run& s = g_runs[to];
  r.bytes -= bytes;
  r.lines -= lines;
  s.bytes += bytes;
  s.lines += lines;
  x->bytes.Add(r.index, -bytes);
  x->lines.Add(r.index, -lines);
  x->bytes.Add(s.index, bytes);
  x->lines.Add(s.index, lines);
  r.first = D(absorbed).next;
  if (r.count == 0) {
    x->order.erase(x->order.begin() + r.index);
    r.owner = nullptr;
    g_freeRuns.push_back(from);
    Renumber(*x);
  }
}

void ChainResized(BlockId block, int bytes, int lines) {
  Index* x = OwnerOf(block);
  if (x == nullptr) return;
  Run& r = g_runs[D(block).run];
  r.bytes += bytes;
  r.lines += lines;
  x->bytes.Add(r.index, bytes);
  x->lines.Add(r.index, lines);
}

void ChainDropped(BlockId first) {
  Drop(first, true);
}

bool ChainBytesBefore(BlockId first, BlockId block, int64_t* bytes) {
  Index* x = Get(first);
  if (x == nullptr || OwnerOf(block) != x) return false;
  const Run& r = g_runs[D(block).run];
  int64_t sum = x->bytes.Prefix(r.index);
  for (BlockId b = r.first; b != block; b = D(b).next) sum += D(b).length;
  *bytes = sum;
  return true;
}

bool ChainLinesBefore(BlockId first, BlockId block, int64_t* lines) {
  Index* x = Get(first);
  if (x == nullptr || OwnerOf(block) != x) return false;
  const uint32_t index = g_runs[D(block).run].index;
  if (x->unknown.Prefix(index) > 0) {
    for (uint32_t i = 0; i < index; ++i) {
      Run& r = g_runs[x->order[i]];
      if (r.unknown > 0) Recount(*x, r);
    }
  }
  const Run& r = g_runs[D(block).run];
  int64_t sum = x->lines.Prefix(index);
  for (BlockId b = r.first; b != block; b = D(b).next) {
    if (D(b).newlineCount == kNewlinesUnknown) VmBlockData(b);
    if (D(b).newlineCount != kNewlinesUnknown) sum += D(b).newlineCount;
  }
  *lines = sum;
  return true;
}

bool ChainBlockAt(BlockId first, int64_t offset, BlockId* block, int64_t* before) {
  Index* x = Get(first);
  if (x == nullptr) return false;
  size_t n = x->bytes.Search(offset);  // runs wholly before the offset
  if (n >= x->order.size()) n = x->order.size() - 1;
  int64_t passed = x->bytes.Prefix(n);
  BlockId b = g_runs[x->order[n]].first;
  for (;;) {
    const BlockDesc& d = D(b);
    if (offset - passed < d.length || d.next == kNoBlock) break;
    passed += d.length;
    b = d.next;
  }
  *block = b;
  *before = passed;
  return true;
}

int ChainTotals(BlockId first, int64_t* bytes, int64_t* lines) {
  Index* x = Get(first);
  if (x == nullptr) return -1;
  const size_t runs = x->order.size();
  *bytes = x->bytes.Prefix(runs);
  if (x->unknown.Prefix(runs) > 0) {
    for (uint32_t id : x->order) {
      if (g_runs[id].unknown > 0 && !Recount(*x, g_runs[id], false)) return 0;
    }
  }
  *lines = x->lines.Prefix(runs);
  return 1;
}

bool ChainLineStart(BlockId first, int64_t lineEnds, TextPos* position, int64_t* passed) {
  Index* x = Get(first);
  if (x == nullptr) return false;
  const size_t runs = x->order.size();
  if (x->unknown.Prefix(runs) > 0) {
    for (uint32_t id : x->order) {
      if (g_runs[id].unknown > 0) Recount(*x, g_runs[id]);
    }
  }
  if (lineEnds <= 0) {
    *position = MakeTextPos(first, 0);
    *passed = 0;
    return true;
  }
  const int64_t total = x->lines.Prefix(runs);
  if (lineEnds > total) {
    BlockId b = g_runs[x->order[runs - 1]].first;
    while (D(b).next != kNoBlock) b = D(b).next;
    *position = MakeTextPos(b, D(b).length);
    *passed = total;
    return true;
  }
  const size_t n = x->lines.Search(lineEnds - 1);  // runs wholly before the LF wanted
  int64_t left = lineEnds - x->lines.Prefix(n);    // LF bytes still to pass, from run n on
  for (BlockId b = g_runs[x->order[n]].first; b != kNoBlock; b = D(b).next) {
    if (D(b).newlineCount < left) {
      left -= D(b).newlineCount;
      continue;
    }
    const uint8_t* data = VmBlockData(b);
    const uint8_t* end = data + D(b).length;
    const int16_t count = D(b).newlineCount;
    if (left > count / 2) {
      // Nearer the block's end: the LF wanted is the (count - left + 1)th from the end.
      for (int64_t right = count - left + 1; end > data;) {
        const auto* p = static_cast<const uint8_t*>(memrchr(data, '\n', end - data));
        if (p == nullptr) break;
        if (--right == 0) {
          *position = MakeTextPos(b, static_cast<int>(p - data) + 1);
          *passed = lineEnds;
          return true;
        }
        end = p;
      }
      break;  // the counts disagree with the bytes: let the walk answer
    }
    for (const uint8_t* p = data; (p = static_cast<const uint8_t*>(std::memchr(p, '\n', end - p)));
         ++p) {
      if (--left == 0) {
        *position = MakeTextPos(b, static_cast<int>(p - data) + 1);
        *passed = lineEnds;
        return true;
      }
    }
    break;  // the counts disagree with the bytes: let the walk answer
  }
  return false;
}

void ChainSetMinimumBlocks(int blocks) {
  g_minimumBlocks = std::max(blocks, 1);
}

void ChainIndexReset() {
  g_indexes.clear();
  g_runs.clear();
  g_freeRuns.clear();
  g_minimumBlocks = 128;
}

}  // namespace vq
