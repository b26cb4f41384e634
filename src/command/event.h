// Internal side of the event core: shutdown, the registration of the editor's own procedure
// handlers, and the function the core's event seam (g_storeSeams.triggerEvent) is wired to.
// Command-string handlers run through g_commandSeams.runEventCommand.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velquill/command.h"

namespace vq {

// EventTrigger as the core's event seam wants it: the handlers' answer folded into an int (non-zero
// when any bit of it is set).
int EventTriggerFromCore(int event, intptr_t data);

// Removes every handler (releasing command records), filter and queued event.
void EventShutdown();

// Inserts a procedure handler by the ordering flags; null when a PERMANENT handler refuses it.
HEVENT EventRegisterProc(uint32_t event, uint32_t flags, EventProc proc);

// Inserts a handler whose data is a parsed command record (owned by the command cache; the
// handler holds one reference). Null when refused; the caller then releases the record.
HEVENT EventRegisterCommand(uint32_t event, uint32_t flags, void* record);

// Number of events waiting in the queue.
size_t EventQueuedCount();

}  // namespace vq
