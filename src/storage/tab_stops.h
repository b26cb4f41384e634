// Tab-stop strings: parsing a string such as "5 9" into the stop array kept in a buffer's
// state, and finding the next and previous stop of a column.
#pragma once

#include <cstdint>

namespace vq {

// Parses a tab string. On success returns a new array from the small-object heap: the interval,
// the last stop, the stops in increasing order, 0. Null when the string is empty or invalid.
uint16_t* TabStopsParse(const char* text);
// The stops of "9 17": every 8 columns from column 1. A new array.
uint16_t* TabStopsDefault();
void TabStopsFree(uint16_t* stops);
uint16_t* TabStopsCopy(const uint16_t* stops);
inline constexpr const char* kDefaultTabString = "9 17";

// Next stop after column c and previous stop before it (null stops = the default ones).
int TabNext(const uint16_t* stops, int maxTabColumn, int c);
int TabPrev(const uint16_t* stops, int maxTabColumn, int c);

}  // namespace vq
