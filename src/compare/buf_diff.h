// The difference listing buffer's seam to the colour settings: the window colours for added and
// deleted lines belong to the colour subsystem, which installs this when it exists. Until then the
// compiled-in defaults are used.
#pragma once

namespace vq::compare {

// The colour attribute of listing lines marked '+' (added true) or '-' (added false).
extern int (*g_listingColour)(bool added);

// The compiled-in defaults of the difference colours.
inline constexpr int kDefaultAddColour = 0x0E;
inline constexpr int kDefaultDelColour = 0x0F;

}  // namespace vq::compare
