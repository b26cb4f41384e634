// The ground floor's seams: the calls the error traps make up to services built on higher floors.
// Every slot has a harmless default; the start-up (src/app/startup.cpp) installs the real function
// when the service starts, tests install recording ones, and StartupReset puts the defaults back.
#pragma once

namespace vq {

struct GroundSeams {
  // Called with 1 before a fatal error is reported (the message line's pause-on-error switch).
  void (*pauseOnError)(int on) = [](int) {};
};

inline GroundSeams g_groundSeams;

}  // namespace vq
