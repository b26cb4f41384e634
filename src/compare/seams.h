// The compare floor's seams: the calls the buffer difference makes up to services built above it
// (the windows, the colours). Every slot has a harmless default; the start-up
// (src/app/startup.cpp) installs the real function when the service starts, tests install
// recording ones, and StartupReset puts the defaults back.
#pragma once

namespace vq {

namespace compare {
// The compiled-in defaults of the difference colours.
inline constexpr int kDefaultAddColour = 0x0E;
inline constexpr int kDefaultDelColour = 0x0F;
}  // namespace compare

struct CompareSeams {
  // The colour attribute of listing lines marked '+' (added true) or '-' (added false) (default:
  // the compiled-in colours).
  int (*listingColour)(bool added) = [](bool added) {
    return added ? compare::kDefaultAddColour : compare::kDefaultDelColour;
  };
  // Opens a new window at the default position, makes it current and attaches the current buffer
  // (the listing) to it. BufDiff calls it when the system flag "each new buffer gets its own
  // window" is set (default: the listing gets no window).
  void (*openListingWindow)() = [] {};
};

inline CompareSeams g_compareSeams;

}  // namespace vq
