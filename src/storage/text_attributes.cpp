// Attribute arrays that follow the text bytes through insertions, deletions, splits and merges.
// A uniform descriptor is turned into a per-byte array only when a change makes the block's bytes
// differ; pointers into attribute blocks are never kept across another store call unless the
// block is pinned.
#include "storage/text_attributes.h"

#include <cstring>

namespace vq {
namespace {

constexpr uint16_t kKinds[] = {kAttrColour, kAttrVisibility};

bool IsUniform(BlockId desc) {
  return VmDesc(desc).newlineCount == kNewlinesUnknown;
}
int UniformValue(BlockId desc) {
  return VmDesc(desc).prev & 0xFF;
}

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
void MakePerByte(BlockId desc) {
  if (!IsUniform(desc)) return;
  const int value = UniformValue(desc);
  BlockDesc& d = VmDesc(desc);
  d.newlineCount = 0;
  d.prev = static_cast<uint16_t>(d.prev & 0xF000);
  std::memset(Writable(desc), value, BLOCK_SIZE);
}

}  // namespace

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
      if (value == 0) continue;
      a = AddPerByte(block, kKinds[k], oldLength);
    } else if (IsUniform(a)) {
      if (UniformValue(a) == value) continue;
      MakePerByte(a);
    }
    uint8_t* p = Writable(a);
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
    if (IsUniform(a)) {
      AddUniform(to, kind, UniformValue(a));
      continue;
    }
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
    if (s != kNoBlock && a != kNoBlock && IsUniform(s) && IsUniform(a) &&
        UniformValue(s) == UniformValue(a))
      continue;
    if (s == kNoBlock) {
      if (IsUniform(a) && UniformValue(a) == 0) continue;
      s = AddPerByte(survivor, kind, survivorLength);
    } else {
      MakePerByte(s);
    }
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
  if (a == kNoBlock) {
    a = AddPerByte(block, kind, length);
  } else {
    MakePerByte(a);
  }
  std::memset(Writable(a) + offset, value & 0xFF, static_cast<size_t>(n));
}

}  // namespace vq
