// The block store's seams: the calls it makes up to services built on higher floors (the bell,
// the windows, the event system, the buffer registry). Every slot has a harmless default; the
// start-up (src/app/startup.cpp) installs the real function when the service starts, tests install
// recording ones, and StartupReset puts the defaults back. The floors above the store call these
// slots too instead of declaring their own for the same service.
#pragma once

#include <cstdint>

namespace vq {

struct StoreSeams {
  // Sounds the bell once.
  void (*beep)() = [] {};
  // Marks every editing window for a full repaint (after text was replaced by a read-failure
  // filler).
  void (*repaintAllWindows)() = [] {};
  // Triggers an event with its data and returns the handlers' answer (0 when none objects).
  int (*triggerEvent)(int event, intptr_t data) = [](int, intptr_t) { return 0; };
  // True when the current buffer ends its text at the first Ctrl-Z byte (BUFFER_CTRL_Z_EOF); asked
  // when a file block is read for the first time.
  bool (*currentBufferStopsAtCtrlZ)() = [] { return false; };
};

inline StoreSeams g_storeSeams;

}  // namespace vq
