// The renderer's colours: the colour plane of the text and the 16-entry palette (the classic
// sixteen colours until a palette of the window's own is set).
#include "view/render_colours.h"

#include "storage/text_attributes.h"

namespace vq::view {
namespace {

constexpr uint32_t kPalette[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                   0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                   0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

}  // namespace

int ByteColourAttribute(BlockId block, int offset) {
  if (block == kNoBlock) return 0;
  return AttrAt(block, offset, kAttrColour);
}

uint32_t PaletteRgb(int index) {
  return kPalette[static_cast<unsigned>(index) & 15];
}

}  // namespace vq::view
