// The colour and visibility planes of a buffer: random insertions, deletions (with the block
// splits and merges they cause) and attribute spans checked byte by byte against plain arrays,
// with searches and attribute runs checked against a scan of those arrays.
#include <random>
#include <string>
#include <vector>

#include "buffer_fixture.h"
#include "storage/text_attributes.h"

namespace vq {
namespace {

using test::BufferFixture;

class AttributePlanesTest : public BufferFixture, public testing::WithParamInterface<int> {
 protected:
  // Every byte's attribute of a kind, read through the iterator's own query path.
  std::vector<uint8_t> Plane(uint16_t kind) {
    std::vector<uint8_t> out;
    for (BlockId b = CurState().firstBlock; b != kNoBlock; b = VmDesc(b).next) {
      VmBlockData(b);
      for (int i = 0; i < VmDesc(b).length; ++i)
        out.push_back(static_cast<uint8_t>(AttrAt(b, i, kind)));
    }
    return out;
  }
  // A whole-block descriptor never holds 0, and a per-byte array never outlives its kind's need.
  void ExpectNoZeroUniform() {
    for (BlockId b = CurState().firstBlock; b != kNoBlock; b = VmDesc(b).next) {
      for (BlockId a = VmDesc(b).attributes; a != kNoBlock; a = VmDesc(a).attributes) {
        const BlockDesc& d = VmDesc(a);
        if (d.newlineCount == kNewlinesUnknown) {
          ASSERT_NE(d.prev & 0xFF, 0);
        }
      }
    }
  }
};

// With the default frames and with the fewest the store allows, so that attribute arrays are
// written to swap and read back between the edits.
TEST_P(AttributePlanesTest, PlanesFollowTheirBytesThroughRandomEdits) {
  SysSwapBlocks(GetParam());
  std::mt19937 rng(4242 + GetParam());
  std::string text;
  std::vector<uint8_t> colour;
  std::vector<uint8_t> visible;
  Lay("");
  auto randomText = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "abc \n"[rng() % 5];
    return s;
  };
  for (int step = 0; step < 3000; ++step) {
    const int size = static_cast<int>(text.size());
    const int at = size == 0 ? 0 : static_cast<int>(rng() % (size + 1));
    const int op = static_cast<int>(rng() % 10);
    if (op < 3 || size < 20000) {
      // Inserted bytes take the attributes of the byte they are put in front of.
      const int n = 1 + static_cast<int>(rng() % (op == 0 ? 12000 : 60));
      const std::string piece = randomText(n);
      At(at);
      BufInsertStrN(piece.data(), n);
      const uint8_t c = at < size ? colour[at] : 0;
      const uint8_t v = at < size ? visible[at] : 0;
      text.insert(static_cast<size_t>(at), piece);
      colour.insert(colour.begin() + at, static_cast<size_t>(n), c);
      visible.insert(visible.begin() + at, static_cast<size_t>(n), v);
    } else if (op < 5) {
      const int n = 1 + static_cast<int>(rng() % (op == 3 ? 15000 : 50));
      At(at);
      BufReplace(n, 1, "", 0);
      const int end = std::min(size, at + n);
      text.erase(static_cast<size_t>(at), static_cast<size_t>(end - at));
      colour.erase(colour.begin() + at, colour.begin() + end);
      visible.erase(visible.begin() + at, visible.begin() + end);
    } else {
      // A span: short ones, whole-block ones, and now and then the whole text or a clearing.
      const bool vis = op == 9;
      int from = at;
      int to = std::min(size, at + 1 + static_cast<int>(rng() % (op == 5 ? 30000 : 300)));
      if (step % 97 == 0) {
        from = 0;
        to = size;
      }
      const int value = rng() % 3 == 0 ? 0 : 1 + static_cast<int>(rng() % 255);
      std::vector<uint8_t>& plane = vis ? visible : colour;
      bool differs = false;
      for (int i = from; i < to; ++i) differs |= plane[i] != value;
      const AttrChange change = AttrSetSpan(PosFromOffset(from), PosFromOffset(to),
                                            vis ? kAttrVisibility : kAttrColour, value);
      // The noted bytes cover every change and lie inside the span (a whole block whose array
      // is in swap counts as changed from its first byte to its last, unread).
      if (differs) {
        ASSERT_TRUE(change.changed) << "step " << step;
        int first = from;
        while (plane[first] == value) ++first;
        int last = to - 1;
        while (plane[last] == value) --last;
        ASSERT_LE(PosOffsetOf(change.first), first) << "step " << step;
        ASSERT_GE(PosOffsetOf(change.last), last) << "step " << step;
      }
      if (change.changed) {
        ASSERT_GE(PosOffsetOf(change.first), from) << "step " << step;
        ASSERT_LT(PosOffsetOf(change.last), to) << "step " << step;
      }
      std::fill(plane.begin() + from, plane.begin() + to, static_cast<uint8_t>(value));
    }
    if (step % 25 == 0 || text.size() < 100) {
      ASSERT_EQ(Text(), text) << "step " << step;
      ASSERT_EQ(Plane(kAttrColour), colour) << "step " << step;
      ASSERT_EQ(Plane(kAttrVisibility), visible) << "step " << step;
      ExpectNoZeroUniform();
    }
    if (step % 10 == 0 && !text.empty()) {
      // A search from a random byte, in either direction, for equal or different bytes.
      const int start = static_cast<int>(rng() % text.size());
      const bool forward = rng() % 2 == 0;
      const bool equal = rng() % 2 == 0;
      const int value = rng() % 2 == 0 ? 0 : colour[rng() % colour.size()];
      int want = -1;
      for (int i = start; i >= 0 && i < static_cast<int>(text.size()); i += forward ? 1 : -1) {
        if ((colour[i] == value) == equal) {
          want = i;
          break;
        }
      }
      TextPos found = 0;
      const bool hit = AttrFind(PosFromOffset(start), kAttrColour, value, forward, equal, &found);
      ASSERT_EQ(hit, want >= 0) << "step " << step;
      if (hit) {
        ASSERT_EQ(PosOffsetOf(found), want) << "step " << step;
      }
      // The run of equal attributes at the same byte.
      const TextPos p = PosFromOffset(start);
      const AttrRun run = AttrRunAt(TextPosBlock(p), TextPosOffset(p), 1 << 20);
      ASSERT_EQ(run.colour, colour[start]);
      ASSERT_EQ(run.visibility, visible[start]);
      ASSERT_GE(run.length, 1);
      for (int i = start; i < start + run.length; ++i) {
        ASSERT_EQ(colour[i], colour[start]) << "step " << step;
        ASSERT_EQ(visible[i], visible[start]) << "step " << step;
      }
    }
  }
  EXPECT_EQ(Plane(kAttrColour), colour);

  // One value over everything leaves only whole-block descriptors; 0 removes them all.
  const TextPos end = PosFromOffset(static_cast<int>(text.size()));
  AttrSetSpan(MakeTextPos(CurState().firstBlock, 0), end, kAttrColour, 0x1E);
  AttrSetSpan(MakeTextPos(CurState().firstBlock, 0), end, kAttrVisibility, 0);
  AttrUsage usage = AttrChainUsage(CurState().firstBlock);
  EXPECT_EQ(usage.perByteArrays, 0);
  EXPECT_EQ(usage.uniformDescriptors, static_cast<int64_t>(Blocks().size()));
  AttrSetSpan(MakeTextPos(CurState().firstBlock, 0), end, kAttrColour, 0);
  usage = AttrChainUsage(CurState().firstBlock);
  EXPECT_EQ(usage.perByteArrays + usage.uniformDescriptors, 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, AttributePlanesTest, testing::Values(36, 7));

// Searching treats a block without a descriptor as all 0, so uncoloured text is found across
// coloured blocks in both directions; a uniform block answers at the first byte searched.
TEST_F(BufferFixture, AttributeSearchCrossesBlocksBothWays) {
  LayBlocks({std::string(100, 'a'), std::string(100, 'b'), std::string(100, 'c')});
  const std::vector<BlockId> blocks = Blocks();
  AttrSetSpan(MakeTextPos(blocks[0], 0), MakeTextPos(blocks[2], 50), kAttrColour, 0x12);
  struct Case {
    int start;
    int value;
    bool forward;
    bool equal;
    int want;  // -1: no match
  } cases[] = {
      {0, 0, true, true, 250},  // the first uncoloured byte, inside the per-byte block
      {299, 0x12, false, true, 249},
      {120, 0x12, true, true, 120},  // a uniform block matches where
                                     // the search starts
      {120, 0x12, false, false, -1},
      {0, 0x12, true, false, 250},
      {260, 0, false, false, 249},
      {299, 0x33, true, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    TextPos found = 0;
    const bool hit =
        AttrFind(PosFromOffset(c.start), kAttrColour, c.value, c.forward, c.equal, &found);
    ASSERT_EQ(hit, c.want >= 0);
    if (hit) {
      EXPECT_EQ(PosOffsetOf(found), c.want);
    }
  }
}

}  // namespace
}  // namespace vq
