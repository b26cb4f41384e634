// Internal side of the event core: start-up and shutdown, the registration of the editor's own
// procedure handlers, and the seam through which command-string handlers will be run once the
// command interpreter exists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velquill/command.h"

namespace vq {

// Installs EventTrigger as the core's event hook (hooks::triggerEvent).
void EventInit();

// Removes every handler (releasing command records), filter and queued event, and puts the
// default event hook back.
void EventShutdown();

// Inserts a procedure handler by the ordering flags; null when a PERMANENT handler refuses it.
HEVENT EventRegisterProc(uint32_t event, uint32_t flags, EventProc proc);

// Inserts a handler whose data is a parsed command record (owned by the command cache; the
// handler holds one reference). Null when refused; the caller then releases the record.
HEVENT EventRegisterCommand(uint32_t event, uint32_t flags, void* record);

// How command handlers run and give back their record: the interpreter installs these. Until it
// does, a command handler answers 0 and nothing is released.
using EventCommandRunner = intptr_t (*)(void* record, uint32_t event, intptr_t data);
using EventCommandReleaser = void (*)(void* record);
void EventSetCommandHooks(EventCommandRunner run, EventCommandReleaser release);

// Number of events waiting in the queue.
size_t EventQueuedCount();

}  // namespace vq
