// Default hooks: no bell, no windows, no event handlers.
#include "ground/hooks.h"

namespace vq::hooks {

void (*beep)() = [] {};
void (*repaintAllWindows)() = [] {};
int (*triggerEvent)(int, intptr_t) = [](int, intptr_t) { return 0; };
bool (*currentBufferStopsAtCtrlZ)() = [] { return false; };

}  // namespace vq::hooks
