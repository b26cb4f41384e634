// Attribute arrays that follow the text bytes through insertions, deletions, splits and merges.
// A uniform descriptor is turned into a per-byte array only when a change makes the block's bytes
// differ; pointers into attribute blocks are never kept across another store call unless the
// block is pinned.
#include "storage/text_attributes.h"

#include <algorithm>
#include <cstring>

namespace vq {
namespace {

// These are the kinds that insert, split and merge keep in step; their order matches the values
// array in AttrInsert.
constexpr uint16_t kKinds[] = {kAttrColour, kAttrVisibility};

// A uniform descriptor is marked by the kNewlinesUnknown newline count. Its low byte of prev holds
// the value and the top nibble (0xF000) holds the kind.
bool IsUniform(BlockId desc) {
  return VmDesc(desc).newlineCount == kNewlinesUnknown;
}
int UniformValue(BlockId desc) {
  return VmDesc(desc).prev & 0xFF;
}

// The attribute chain is linked through the `attributes` field of each descriptor, starting at the
// text block's own field.
BlockId Find(BlockId block, uint16_t kind) {
  for (BlockId a = VmDesc(block).attributes; a != kNoBlock; a = VmDesc(a).attributes) {
    if ((VmDesc(a).prev & 0xF000) == kind) return a;
  }
  return kNoBlock;
}

uint8_t* Writable(BlockId desc) {
  uint8_t* p = VmBlockData(desc);
  VmBlockForWrite(desc);
  return p;
}

// A new descriptor at the head of the block's chain.
BlockId AddUniform(BlockId block, uint16_t kind, int value) {
  // A uniform descriptor gets no data slot; its whole state lives in the descriptor.
  const BlockId id = VmNewDesc(kSlotNone, 0);
  BlockDesc& d = VmDesc(id);
  d.newlineCount = kNewlinesUnknown;
  d.prev = static_cast<uint16_t>(kind | (value & 0xFF));
  d.attributes = VmDesc(block).attributes;
  VmDesc(block).attributes = id;
  return id;
}

BlockId AddPerByte(BlockId block, uint16_t kind, int textLength) {
  const BlockId id = VmNewBlock();
  // The fresh block is zeroed, so bytes past textLength read as 0 (no attribute).
  std::memset(Writable(id), 0, BLOCK_SIZE);
  BlockDesc& d = VmDesc(id);
  d.newlineCount = 0;
  d.prev = kind;
  d.length = static_cast<int16_t>(textLength);
  d.attributes = VmDesc(block).attributes;
  VmDesc(block).attributes = id;
  return id;
}

// Turns a uniform descriptor into a per-byte array holding its value everywhere.
void MakePerByte(BlockId desc, int textLength) {
  // This does nothing for a per-byte array. Otherwise it fills the whole block, not only
  // textLength bytes, with the value and keeps only the kind bits in prev.
  if (!IsUniform(desc)) return;
  const int value = UniformValue(desc);
  BlockDesc& d = VmDesc(desc);
  d.newlineCount = 0;
  d.prev = static_cast<uint16_t>(d.prev & 0xF000);
  std::memset(Writable(desc), value, BLOCK_SIZE);
  VmDesc(desc).length = static_cast<int16_t>(textLength);
}

// Takes a descriptor out of its block's chain and frees it (with its per-byte array).
void Remove(BlockId block, BlockId desc) {
  // The walk uses a pointer to the link so the head and inner links are unlinked the same way; a
  // descriptor not in the chain is left alone.
  BlockId* link = &VmDesc(block).attributes;
  while (*link != kNoBlock && *link != desc) link = &VmDesc(*link).attributes;
  if (*link == kNoBlock) return;
  *link = VmDesc(desc).attributes;
  VmDesc(desc).attributes = kNoBlock;
  VmFreeBlock(desc);
}

// The length of a text block, reading it first when it was never read (a first read can shorten
// it at a Ctrl-Z).
int TextLength(BlockId block) {
  if (VmDesc(block).newlineCount == kNewlinesUnknown) VmBlockData(block);
  return VmDesc(block).length;
}

bool Matches(int byte, int value, bool equal) {
  return (byte == value) == equal;
}

}  // namespace

// The offset is checked against the block size, not the text length.
int AttrAt(BlockId block, int offset, uint16_t kind) {
  const BlockId a = Find(block, kind);
  if (a == kNoBlock || offset < 0 || offset >= BLOCK_SIZE) return 0;
  if (IsUniform(a)) return UniformValue(a);
  return VmBlockData(a)[offset];
}

bool AttrAny(BlockId block) {
  return VmDesc(block).attributes != kNoBlock;
}

void AttrInsert(BlockId block, int offset, int n, int oldLength, int colour, int visibility) {
  if (n <= 0) return;
  const int values[] = {colour, visibility};
  for (int k = 0; k < 2; ++k) {
    const int value = values[k] & 0xFF;
    BlockId a = Find(block, kKinds[k]);
    if (a == kNoBlock) {
      // A missing descriptor already means 0, so inserting 0-valued bytes needs nothing; likewise
      // a uniform descriptor with the same value stays uniform.
      if (value == 0) continue;
      a = AddPerByte(block, kKinds[k], oldLength);
    } else if (IsUniform(a)) {
      if (UniformValue(a) == value) continue;
      MakePerByte(a, oldLength);
    }
    uint8_t* p = Writable(a);
    // For example, oldLength 10, offset 4, n 3: bytes 4..9 move to 7..12, bytes 4..6 take the
    // value, and the length becomes 13.
    std::memmove(p + offset + n, p + offset, static_cast<size_t>(oldLength - offset));
    std::memset(p + offset, value, static_cast<size_t>(n));
    VmDesc(a).length = static_cast<int16_t>(oldLength + n);
  }
}

void AttrDelete(BlockId block, int offset, int n, int oldLength) {
  if (n <= 0) return;
  for (BlockId a = VmDesc(block).attributes; a != kNoBlock; a = VmDesc(a).attributes) {
    const uint16_t kind = VmDesc(a).prev & 0xF000;
    if (kind != kAttrColour && kind != kAttrVisibility) continue;
    // A uniform value stays right for any length, so only per-byte arrays are shifted.
    if (IsUniform(a)) continue;
    uint8_t* p = Writable(a);
    std::memmove(p + offset, p + offset + n, static_cast<size_t>(oldLength - offset - n));
    VmDesc(a).length = static_cast<int16_t>(oldLength - n);
  }
}

void AttrSplit(BlockId from, int offset, int oldLength, BlockId to) {
  if (offset == 0) {  // the whole content moved: so does the chain
    VmDesc(to).attributes = VmDesc(from).attributes;
    VmDesc(from).attributes = kNoBlock;
    return;
  }
  for (const uint16_t kind : kKinds) {
    const BlockId a = Find(from, kind);
    if (a == kNoBlock) continue;
    // The split-off part of a uniform block gets its own descriptor with the same value, and
    // `from` keeps its own.
    if (IsUniform(a)) {
      AddUniform(to, kind, UniformValue(a));
      continue;
    }
    // The source stays locked while the new block is allocated and written, so `src` remains valid
    // across those store calls. Afterwards `from` keeps only `offset` bytes.
    const uint8_t* src = VmLockBlock(a);
    const BlockId b = AddPerByte(to, kind, oldLength - offset);
    std::memcpy(Writable(b), src + offset, static_cast<size_t>(oldLength - offset));
    VmUnlockBlock(a);
    VmDesc(a).length = static_cast<int16_t>(offset);
  }
}

void AttrMerge(BlockId survivor, int survivorLength, BlockId absorbed, int absorbedLength) {
  for (const uint16_t kind : kKinds) {
    BlockId s = Find(survivor, kind);
    const BlockId a = Find(absorbed, kind);
    if (s == kNoBlock && a == kNoBlock) continue;
    // Nothing is done when both blocks lack the kind, or both are uniform with one value.
    if (s != kNoBlock && a != kNoBlock && IsUniform(s) && IsUniform(a) &&
        UniformValue(s) == UniformValue(a))
      continue;
    if (s == kNoBlock) {
      // When the absorbed block's value is 0 and the survivor has no descriptor, the merged block
      // still reads 0 everywhere.
      if (IsUniform(a) && UniformValue(a) == 0) continue;
      s = AddPerByte(survivor, kind, survivorLength);
    } else {
      MakePerByte(s, survivorLength);
    }
    // A missing or uniform absorbed descriptor is appended as its single value repeated. The
    // absorbed chain itself is not freed here.
    if (a == kNoBlock || IsUniform(a)) {
      const int value = a == kNoBlock ? 0 : UniformValue(a);
      std::memset(Writable(s) + survivorLength, value, static_cast<size_t>(absorbedLength));
    } else {
      const uint8_t* src = VmLockBlock(a);
      std::memcpy(Writable(s) + survivorLength, src, static_cast<size_t>(absorbedLength));
      VmUnlockBlock(a);
    }
    VmDesc(s).length = static_cast<int16_t>(survivorLength + absorbedLength);
  }
}

void AttrFreeChain(BlockId block) {
  // The chain is detached first, and each `next` is read before its descriptor is freed.
  BlockId a = VmDesc(block).attributes;
  VmDesc(block).attributes = kNoBlock;
  while (a != kNoBlock) {
    const BlockId next = VmDesc(a).attributes;
    VmDesc(a).attributes = kNoBlock;
    VmFreeBlock(a);
    a = next;
  }
}

void AttrSetRange(BlockId block, int offset, int n, uint16_t kind, int value) {
  const int length = VmDesc(block).length;
  BlockId a = Find(block, kind);
  // This always leaves a per-byte array, even when the range covers the whole block.
  if (a == kNoBlock) {
    a = AddPerByte(block, kind, length);
  } else {
    MakePerByte(a, length);
  }
  std::memset(Writable(a) + offset, value & 0xFF, static_cast<size_t>(n));
}

AttrChange AttrSetSpan(TextPos from, TextPos to, uint16_t kind, int value) {
  value &= 0xFF;
  AttrChange change;
  // The first noted block fixes `first`, and every later note moves `last`, so the change spans
  // from the earliest to the latest altered byte across blocks.
  auto note = [&](BlockId block, int first, int last) {
    if (!change.changed) change.first = MakeTextPos(block, first);
    change.changed = true;
    change.last = MakeTextPos(block, last);
  };
  const BlockId lastBlock = TextPosBlock(to);
  BlockId block = TextPosBlock(from);
  int start = std::max(TextPosOffset(from), 0);
  while (block != kNoBlock) {
    const int length = TextLength(block);
    // Only the last block is cut at `to`; earlier blocks run to their end.
    const int end = block == lastBlock ? std::min(TextPosOffset(to), length) : length;
    BlockId a = Find(block, kind);
    // An empty range, or clearing a kind the block does not have, changes nothing.
    if (start < end && !(a == kNoBlock && value == 0)) {
      if (start == 0 && end == length) {
        // The whole block: one uniform value, or nothing for 0.
        if (a == kNoBlock) {
          note(block, 0, length - 1);
        } else if (IsUniform(a)) {
          if (UniformValue(a) != value) note(block, 0, length - 1);
        } else if (VmDesc(a).frame == kNoFrame) {
          // An array in swap is not read back only to narrow the repaint: the block changed.
          note(block, 0, length - 1);
        } else {
          // The narrowed range skips leading and trailing bytes that already hold the value;
          // `first == length` means no byte changes.
          const uint8_t* p = VmBlockData(a);
          int first = 0;
          while (first < length && p[first] == value) ++first;
          int last = length - 1;
          while (last > first && p[last] == value) --last;
          if (first < length) note(block, first, last);
        }
        // The old descriptor is replaced unless it is already uniform with this value. A value of
        // 0 leaves the block with no descriptor of the kind.
        if (a == kNoBlock || !IsUniform(a) || UniformValue(a) != value) {
          if (a != kNoBlock) Remove(block, a);  // a per-byte array it had is released
          if (value != 0) AddUniform(block, kind, value);
        }
      } else if (!(a != kNoBlock && IsUniform(a) && UniformValue(a) == value)) {
        if (a == kNoBlock) {
          a = AddPerByte(block, kind, length);
        } else {
          MakePerByte(a, length);
        }
        uint8_t* p = Writable(a);
        // Only the bytes between the first and last differing byte are rewritten and noted.
        int first = start;
        while (first < end && p[first] == value) ++first;
        int last = end - 1;
        while (last > first && p[last] == value) --last;
        if (first < end) {
          note(block, first, last);
          std::memset(p + first, value, static_cast<size_t>(last - first + 1));
        }
        if (value != 0) VmDesc(a).prev = static_cast<uint16_t>(kind | value);
      }
    }
    if (block == lastBlock) break;
    block = VmDesc(block).next;
    // Blocks after the first are covered from their byte 0.
    start = 0;
  }
  return change;
}

bool AttrFind(TextPos start, uint16_t kind, int value, bool forward, bool equal, TextPos* found) {
  value &= 0xFF;
  BlockId block = TextPosBlock(start);
  int offset = TextPosOffset(start);
  bool first = true;
  while (block != kNoBlock) {
    const int length = TextLength(block);
    if (length > 0) {
      // The bytes of this block still to be searched: [lo, hi].
      int lo = 0;
      int hi = length - 1;
      // Only the first block is limited by `start`. A backward search caps it at the last byte,
      // and a negative backward offset leaves an empty range, so that block is skipped.
      if (first) {
        if (forward) {
          lo = std::max(offset, 0);
        } else {
          hi = std::min(offset, length - 1);
        }
      }
      if (lo <= hi) {
        const BlockId a = Find(block, kind);
        int at = -1;
        if (a == kNoBlock || IsUniform(a)) {
          // One value for the whole block (0 where it has none).
          if (Matches(a == kNoBlock ? 0 : UniformValue(a), value, equal)) at = forward ? lo : hi;
        } else {
          const uint8_t* p = VmBlockData(a);
          if (forward) {
            for (int i = lo; i <= hi && at < 0; ++i)
              if (Matches(p[i], value, equal)) at = i;
          } else {
            for (int i = hi; i >= lo && at < 0; --i)
              if (Matches(p[i], value, equal)) at = i;
          }
        }
        if (at >= 0) {
          *found = MakeTextPos(block, at);
          return true;
        }
      }
    }
    first = false;
    // Empty blocks are skipped, and the search goes on through the next or previous links.
    block = forward ? VmDesc(block).next : VmDesc(block).prev;
  }
  return false;
}

AttrRun AttrRunAt(BlockId block, int offset, int maxBytes) {
  AttrRun run;
  const int length = TextLength(block);
  if (offset < 0 || offset >= length || maxBytes <= 0) return run;
  const int end = std::min(length, offset + maxBytes);
  const BlockId c = Find(block, kAttrColour);
  const BlockId v = Find(block, kAttrVisibility);
  // The colour array is locked so `cp` survives the VmBlockData call for the visibility array,
  // which is fetched last.
  const uint8_t* cp = c != kNoBlock && !IsUniform(c) ? VmLockBlock(c) : nullptr;
  const uint8_t* vp = v != kNoBlock && !IsUniform(v) ? VmBlockData(v) : nullptr;
  run.colour = cp ? cp[offset] : c != kNoBlock ? UniformValue(c) : 0;
  run.visibility = vp ? vp[offset] : v != kNoBlock ? UniformValue(v) : 0;
  int i = offset + 1;
  // With no per-byte arrays, every byte to `end` shares the values. For example, offset 3,
  // maxBytes 100 and length 50 give a run of 47.
  if (cp == nullptr && vp == nullptr) {
    i = end;
  } else {
    while (i < end && (!cp || cp[i] == run.colour) && (!vp || vp[i] == run.visibility)) ++i;
  }
  if (cp) VmUnlockBlock(c);
  run.length = i - offset;
  return run;
}

AttrUsage AttrChainUsage(BlockId first) {
  AttrUsage usage;
  // Every descriptor on every block reached through the next links is counted once, by whether it
  // is uniform.
  for (BlockId b = first; b != kNoBlock; b = VmDesc(b).next) {
    for (BlockId a = VmDesc(b).attributes; a != kNoBlock; a = VmDesc(a).attributes) {
      if (IsUniform(a)) {
        ++usage.uniformDescriptors;
      } else {
        ++usage.perByteArrays;
      }
    }
  }
  return usage;
}

}  // namespace vq
