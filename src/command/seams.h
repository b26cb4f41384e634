// The command floor's seams: the calls the event core and the hash tables make to services built
// after them (the interpreter, the regular-expression engine). Every slot has a harmless default;
// the start-up (src/app/startup.cpp) installs the real function when the service starts, tests
// install recording ones, and StartupReset puts the defaults back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/hash.h"

namespace vq {

struct CommandSeams {
  // Runs the parsed command record of an event handler and answers its result (default: 0).
  intptr_t (*runEventCommand)(void* record, uint32_t event, intptr_t data) =
      [](void*, uint32_t, intptr_t) -> intptr_t { return 0; };
  // Gives back the record of an event handler that goes (default: nothing is released).
  void (*releaseEventCommand)(void* record) = [](void*) {};
  // Builds the key matcher of a hash-table enumeration from its prefix (default: the key starts
  // with the prefix, without regard to ASCII case; the regular-expression engine installs its own).
  HashKeyMatcher (*hashMatcher)(const char* prefix) = HashPrefixMatcher;
  // Supplies, in order, the names of every callable function (the built-ins in table order, then
  // each extension library's exports), which a null-table enumeration walks (default: none).
  void (*callableNames)(std::vector<std::string>& names) = [](std::vector<std::string>&) {};
  // Sets the keymaps' busy flag around a call (flag 1, then the previous value) and answers the
  // previous value (default: no keymaps, nothing to set).
  int (*keymapBusy)(int flag) = [](int) { return 0; };
};

inline CommandSeams g_commandSeams;

}  // namespace vq
