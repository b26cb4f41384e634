// Storage test helpers: a fixture that starts the block store afresh and builds a text chain
// block by block, standing in for the current buffer.
#pragma once

#include <string>
#include <vector>

#include "storage/position.h"
#include "store/block_store.h"
#include "support/test_support.h"

namespace vq::test {

class ChainFixture : public TrapFixture {
 protected:
  ChainFixture();
  ~ChainFixture() override;

  // Makes a chain holding these blocks (in memory) the current text, cursor at its start.
  void Use(const std::vector<std::string>& blocks);
  // No current text.
  void Unuse();
  void SetCursor(TextPos pos);
  void SetTabs(int (*nextTabStop)(int), int maxTabColumn);

  std::vector<BlockId> chain_;
  BlockId first_ = kNoBlock;
  TextPos cursor_ = 0;
  TextSource source_;
};

}  // namespace vq::test
