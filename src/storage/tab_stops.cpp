// Tab-stop parsing and the next/previous stop rules.
#include "storage/tab_stops.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "store/heap.h"

namespace vq {
namespace {

// The array layout is interval, last stop, the stops in increasing order, then the 0 terminator;
// TabNext and TabPrev fall back to it when given null stops.
const uint16_t kDefaultStops[] = {8, 17, 9, 17, 0};

// Precondition: `stops` is not empty. The interval is the gap between the last two stops, or last
// - 1 for a single stop. For example, "5 9" gives {4, 9, 5, 9, 0}, and "9" alone gives {8, 9, 9,
// 0}.
uint16_t* Build(const std::vector<int>& stops) {
  const size_t n = stops.size();
  auto* out = static_cast<uint16_t*>(MemAlloc((n + 3) * sizeof(uint16_t)));
  const int last = stops.back();
  out[0] = static_cast<uint16_t>(n == 1 ? last - 1 : last - stops[n - 2]);
  out[1] = static_cast<uint16_t>(last);
  for (size_t i = 0; i < n; ++i) out[i + 2] = static_cast<uint16_t>(stops[i]);
  out[n + 2] = 0;
  return out;
}

}  // namespace

uint16_t* TabStopsParse(const char* text) {
  if (text == nullptr) return nullptr;
  std::vector<int> stops;
  const char* p = text;
  int commas = 0;
  bool separated = true;  // a number may start here
  while (*p != '\0') {
    const char c = *p;
    if (c == ' ' || c == '\t') {
      separated = true;
      ++p;
    } else if (c == ',') {
      // The comma count is reset by each number, so a single comma anywhere between, before or
      // after numbers is accepted.
      if (++commas > 1) return nullptr;  // two commas in a row
      separated = true;
      ++p;
    } else if (c >= '0' && c <= '9') {
      if (!separated) return nullptr;
      long value = 0;
      while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        if (value > 32767) return nullptr;
        ++p;
      }
      // Stops must rise strictly, and the first must be at least 2, since column 1 is the implied
      // start.
      const int previous = stops.empty() ? 1 : stops.back();
      if (value <= previous) return nullptr;
      stops.push_back(static_cast<int>(value));
      commas = 0;
      separated = false;
    } else {
      return nullptr;
    }
  }
  if (stops.empty()) return nullptr;
  return Build(stops);
}

uint16_t* TabStopsDefault() {
  return TabStopsCopy(kDefaultStops);
}

void TabStopsFree(uint16_t* stops) {
  MemFree(stops);
}

uint16_t* TabStopsCopy(const uint16_t* stops) {
  if (stops == nullptr) return nullptr;
  // The scan starts at index 2 because entries 0 and 1 are the interval and last stop; the copy
  // includes the terminator.
  size_t n = 2;
  while (stops[n] != 0) ++n;
  auto* out = static_cast<uint16_t*>(MemAlloc((n + 1) * sizeof(uint16_t)));
  std::memcpy(out, stops, (n + 1) * sizeof(uint16_t));
  return out;
}

int TabNext(const uint16_t* stops, int maxTabColumn, int c) {
  if (stops == nullptr) stops = kDefaultStops;
  if (c >= maxTabColumn) return c + 1;
  const int interval = stops[0];
  const int last = stops[1];
  int next;
  // Before the last stop, the answer is the first listed stop above c; `last` itself is in the
  // list, so the scan always finds one. Past it, stops repeat every interval: with the defaults, c
  // = 20 gives 20 + 8 - 3 = 25.
  if (c < last) {
    const uint16_t* s = stops + 2;
    while (*s != 0 && *s <= c) ++s;
    next = *s;
  } else {
    next = c + interval - (c - last) % interval;
  }
  return std::min(next, maxTabColumn);
}

int TabPrev(const uint16_t* stops, int maxTabColumn, int c) {
  if (stops == nullptr) stops = kDefaultStops;
  if (c > maxTabColumn) return c - 1;
  const int interval = stops[0];
  const int last = stops[1];
  // Past the last stop, this steps back to the previous multiple of the interval from `last`. With
  // the defaults, c = 20 gives 17, and c = 25 (exactly on a stop) gives 17 too.
  if (c > last) {
    const int r = (c - last) % interval;
    return r != 0 ? c - r : c - interval;
  }
  // At or before the last stop, the answer is the greatest listed stop below c, or column 1 when
  // none is.
  int best = 1;
  for (const uint16_t* s = stops + 2; *s != 0 && *s < c; ++s) best = *s;
  return best;
}

}  // namespace vq
