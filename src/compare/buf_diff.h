// The difference listing buffer's seams to the window subsystem, which is built above compare: the
// window colours for added and deleted lines, and a window of its own for the listing. Until the
// window subsystem installs them, the compiled-in default colours are used and no window is made.
#pragma once

namespace vq::compare {

// The colour attribute of listing lines marked '+' (added true) or '-' (added false).
extern int (*g_listingColour)(bool added);

// Opens a new window at the default position, makes it current and attaches the current buffer
// (the listing) to it; installed by the window subsystem. BufDiff calls it when the system flag
// "each new buffer gets its own window" is set; while it is null the listing gets no window.
extern void (*g_openListingWindow)();

// The compiled-in defaults of the difference colours.
inline constexpr int kDefaultAddColour = 0x0E;
inline constexpr int kDefaultDelColour = 0x0F;

}  // namespace vq::compare
