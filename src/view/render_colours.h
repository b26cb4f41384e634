// The colours the renderer composes cells with: the attribute byte of a byte of text (its colour
// plane) and the RGB value of a palette index. The palette and the colour planes are owned by the
// attributes and colours of the view floor; these two functions are the renderer's only way to
// them, so the renderer never needs to know where a colour comes from.
#pragma once

#include <cstdint>

#include "store/block_store.h"

namespace vq::view {

// The colour attribute of the byte at `offset` of `block` (high four bits background, low four
// bits foreground palette index); 0 when the text has no colour there.
int ByteColourAttribute(BlockId block, int offset);

// The 24-bit RGB value of a palette index 0-15 (other values are taken modulo 16).
uint32_t PaletteRgb(int index);

}  // namespace vq::view
