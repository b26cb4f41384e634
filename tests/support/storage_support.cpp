/*
 * Gives each storage test an emptied block store and a chain of its own as the current text. The
 * constructor points source_ at first_ and cursor_ and registers it, Use rebuilds the chain and
 * registers it again, and the destructor unregisters it before the store is reset.
 */
#include "support/storage_support.h"

#include <cstring>

namespace vq::test {

ChainFixture::ChainFixture() {
  VmStoreReset();
  source_.first = &first_;
  source_.cursor = &cursor_;
  PosSetSource(source_);
}

ChainFixture::~ChainFixture() {
  PosSetSource(TextSource{});
  VmStoreReset();
}

void ChainFixture::Use(const std::vector<std::string>& blocks) {
  // Frees the chain of an earlier Use first, so calling Use twice leaves no blocks behind.
  if (first_ != kNoBlock) VmFreeChain(first_);
  chain_.clear();
  BlockId prev = kNoBlock;
  for (const std::string& text : blocks) {
    const BlockId id = VmNewBlock();
    uint8_t* data = VmBlockData(id);
    VmBlockForWrite(id);
    std::memcpy(data, text.data(), text.size());
    BlockDesc& d = VmDesc(id);
    // Lengths are stored in 16 bits, so each block's text must stay under 32768 bytes. For
    // {"ab\n", "c"} the first block gets length 3, one newline and next pointing at the second,
    // whose prev is the first.
    d.length = static_cast<int16_t>(text.size());
    d.newlineCount = static_cast<int16_t>(std::count(text.begin(), text.end(), '\n'));
    d.prev = prev;
    if (prev != kNoBlock) VmDesc(prev).next = id;
    chain_.push_back(id);
    prev = id;
  }
  // An empty list leaves no first block and a cursor at offset 0 of kNoBlock.
  first_ = chain_.empty() ? kNoBlock : chain_.front();
  cursor_ = MakeTextPos(first_, 0);
  PosSetSource(source_);
}

void ChainFixture::Unuse() {
  if (first_ != kNoBlock) VmFreeChain(first_);
  chain_.clear();
  first_ = kNoBlock;
}

void ChainFixture::SetCursor(TextPos pos) {
  cursor_ = pos;
}

void ChainFixture::SetTabs(int (*nextTabStop)(int), int maxTabColumn) {
  source_.nextTabStop = nextTabStop;
  source_.maxTabColumn = maxTabColumn;
  PosSetSource(source_);
}

}  // namespace vq::test
