// The renderer's colours: the colour plane of the text and the editor's 16-entry palette.
#include "view/render_colours.h"

#include "storage/text_attributes.h"
#include "view/colours.h"

namespace vq::view {
int ByteColourAttribute(BlockId block, int offset) {
  if (block == kNoBlock) return 0;
  return AttrAt(block, offset, kAttrColour);
}

uint32_t PaletteRgb(int index) {
  return PaletteColour(index);
}

}  // namespace vq::view
