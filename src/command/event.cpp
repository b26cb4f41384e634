// The event core: handler lists per event number with their ordering flags and hidden
// ("shadowed") lists, triggering with filters and the no-re-entry rule, and the queue of events
// that filters defer.
//
// Invariants:
//  1. Every event's visible list is reached through the block of 16 event numbers holding it; the
//     blocks are kept in ascending order of their first event number.
//  2. A handler's `shadowed` list holds the handlers that it hides, linked through next/prev like
//     the visible list; handlers in a hidden list carry the shadowed bit.
//  3. Every live handle is in the live set, so unknown handles are refused before they are read.
//  4. A handler walk in progress never holds a pointer to a removed handler: removal moves the
//     walk on to the removed handler's successor.
#include "command/event.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "command/seams.h"
#include "ground/errors.h"
#include "velquill/constants.h"

struct EventHandler {
  EventHandler* next = nullptr;
  EventHandler* prev = nullptr;
  EventHandler* shadowed = nullptr;  // head of the list this handler hides
  uint32_t event = 0;
  uint32_t flags = 0;
  uint32_t kind = 0;
  EventProc proc = nullptr;
  void* record = nullptr;
};

namespace vq {
namespace {

enum : uint32_t { kCommand = 1, kDisabled = 2, kShadowed = 4 };

constexpr uint32_t kBlockSize = 16;

struct Block {
  uint32_t base;
  EventHandler* heads[kBlockSize] = {};
};

// Events whose data is an address (a buffer or window handle, a name, an argument record): their
// handlers read through it, so a command string, which can only give a number, may not raise them.
constexpr uint32_t kAddressEvents[] = {
    EVENT_BUFFER_CREATED,   EVENT_BUFFER_DELETE,   EVENT_BUFFER_CURRENT,
    EVENT_BUFFER_UNCURRENT, EVENT_WINDOW_CURRENT,  EVENT_WINDOW_UNCURRENT,
    EVENT_READY_TO_READ,    EVENT_FILE_READ,       EVENT_READY_TO_WRITE,
    EVENT_BUFFER_SAVED,     EVENT_EDIT_READ_ONLY,  EVENT_LINES_INSERTED,
    EVENT_LINES_DELETED,    EVENT_BUFFER_CLEARED,  EVENT_FILENAME_CHANGED,
    EVENT_LINES_CHANGED,    EVENT_BUFFER_RELOADED, EVENT_NEW_WINDOW_DISPLAYED,
    EVENT_NEW_EDITFILE,     EVENT_SAVE_BUFFER,     EVENT_INVALID_FILENAME,
    EVENT_WINDOW_CLOSING,   EVENT_UNLOAD_DLL,      EVENT_BUFFER_SAVE_REOPENED,
};

bool DataIsAddress(uint32_t event) {
  return std::find(std::begin(kAddressEvents), std::end(kAddressEvents), event) !=
         std::end(kAddressEvents);
}

struct Walk {
  uint32_t event;
  EventHandler* next;
};

struct Queued {
  uint32_t event;
  intptr_t data;
};

struct EventState {
  std::vector<std::unique_ptr<Block>> blocks;  // ascending by base
  std::unordered_set<EventHandler*> live;
  std::vector<EventFilterProc> filters;  // the most recently installed first
  std::deque<Queued> queue;
  std::vector<uint32_t> active;  // events being triggered now
  std::vector<Walk> walks;       // handler walks in progress
};

EventState& State() {
  static EventState state;
  return state;
}

// The head of an event's visible list, creating its block when asked; null when there is none.
EventHandler** HeadSlot(uint32_t event, bool create) {
  auto& blocks = State().blocks;
  const uint32_t base = event - event % kBlockSize;
  auto it =
      std::lower_bound(blocks.begin(), blocks.end(), base,
                       [](const std::unique_ptr<Block>& b, uint32_t v) { return b->base < v; });
  if (it == blocks.end() || (*it)->base != base) {
    if (!create) return nullptr;
    auto block = std::make_unique<Block>();
    block->base = base;
    it = blocks.insert(it, std::move(block));
  }
  return &(*it)->heads[event - base];
}

EventHandler* Tail(EventHandler* h) {
  while (h && h->next) h = h->next;
  return h;
}

void MarkList(EventHandler* head, bool hidden) {
  for (EventHandler* h = head; h; h = h->next) {
    if (hidden) {
      h->kind |= kShadowed;
    } else {
      h->kind &= ~kShadowed;
    }
  }
}

// Walks that were about to continue with `from` continue with `to`.
void RedirectWalks(EventHandler* from, EventHandler* to) {
  for (Walk& w : State().walks)
    if (w.next == from) w.next = to;
}

// Puts `h` in the place of `old` in the list headed at `*slot`; `old` becomes h's hidden list.
void ReplaceInPlace(EventHandler** slot, EventHandler* old, EventHandler* h) {
  h->prev = old->prev;
  h->next = old->next;
  if (old->prev) {
    old->prev->next = h;
  } else {
    *slot = h;
  }
  if (old->next) old->next->prev = h;
  old->prev = old->next = nullptr;
  old->kind |= kShadowed;
  h->shadowed = old;
  RedirectWalks(old, h);
}

void InsertAfter(EventHandler** slot, EventHandler* after, EventHandler* h) {
  if (!after) {
    h->next = *slot;
    if (*slot) (*slot)->prev = h;
    *slot = h;
    return;
  }
  h->prev = after;
  h->next = after->next;
  if (after->next) after->next->prev = h;
  after->next = h;
}

HEVENT Insert(uint32_t event, uint32_t flags, EventHandler* h) {
  if ((flags & (EVENT_FIRST | EVENT_LAST)) == (EVENT_FIRST | EVENT_LAST))
    flags = (flags & ~uint32_t{EVENT_FIRST | EVENT_LAST}) | EVENT_ONLY;
  h->event = event;
  h->flags = flags;
  EventHandler** slot = HeadSlot(event, true);
  EventHandler* head = *slot;
  bool refused = false;
  if (!head) {
    *slot = h;
  } else if (flags & EVENT_ONLY) {
    for (EventHandler* x = head; x; x = x->next) refused = refused || (x->flags & EVENT_PERMANENT);
    if (!refused) {
      MarkList(head, true);
      h->shadowed = head;
      *slot = h;
    }
  } else if (flags & EVENT_FIRST) {
    if (head->flags & EVENT_FIRST) {
      refused = (head->flags & EVENT_PERMANENT) != 0;
      if (!refused) ReplaceInPlace(slot, head, h);
    } else {
      InsertAfter(slot, nullptr, h);
    }
  } else if (flags & EVENT_LAST) {
    EventHandler* tail = Tail(head);
    if (tail->flags & EVENT_LAST) {
      refused = (tail->flags & EVENT_PERMANENT) != 0;
      if (!refused) ReplaceInPlace(slot, tail, h);
    } else {
      InsertAfter(slot, tail, h);
    }
  } else {
    EventHandler* after = nullptr;
    for (EventHandler* x = head; x; x = x->next)
      if (!(x->flags & EVENT_LAST)) after = x;
    InsertAfter(slot, after, h);
  }
  if (refused) {
    delete h;
    return nullptr;
  }
  State().live.insert(h);
  return h;
}

// The slot of the list (visible or hidden, at any depth) that holds `h`.
EventHandler** FindListSlot(EventHandler** slot, EventHandler* h) {
  for (EventHandler* x = *slot; x; x = x->next) {
    if (x == h) return slot;
    if (x->shadowed)
      if (EventHandler** inner = FindListSlot(&x->shadowed, h)) return inner;
  }
  return nullptr;
}

bool Remove(EventHandler* h) {
  EventHandler** top = HeadSlot(h->event, false);
  EventHandler** slot = top ? FindListSlot(top, h) : nullptr;
  if (!slot) return false;
  EventHandler* successor = h->next;
  if (EventHandler* first = h->shadowed) {
    // The hidden list comes back between the same neighbours.
    EventHandler* last = Tail(first);
    first->prev = h->prev;
    if (h->prev) {
      h->prev->next = first;
    } else {
      *slot = first;
    }
    last->next = h->next;
    if (h->next) h->next->prev = last;
    MarkList(first, slot != top);
  } else {
    if (h->prev) {
      h->prev->next = h->next;
    } else {
      *slot = h->next;
    }
    if (h->next) h->next->prev = h->prev;
  }
  RedirectWalks(h, successor);
  State().live.erase(h);
  if (h->kind & kCommand) g_commandSeams.releaseEventCommand(h->record);
  delete h;
  return true;
}

EventHandler* Live(HEVENT handle) {
  return handle && State().live.count(handle) ? handle : nullptr;
}

// Pops a stack when a trigger ends, also when an error unwinds through it.
template <class Stack>
struct PopOnExit {
  Stack& stack;
  ~PopOnExit() { stack.pop_back(); }
};

void FreeList(EventHandler* h) {
  while (h) {
    EventHandler* next = h->next;
    FreeList(h->shadowed);
    if (h->kind & kCommand) g_commandSeams.releaseEventCommand(h->record);
    delete h;
    h = next;
  }
}

}  // namespace

int EventTriggerFromCore(int event, intptr_t data) {
  const intptr_t r = EventTrigger(static_cast<uint32_t>(event), data);
  const int low = static_cast<int>(r);
  return low != 0 ? low : (r != 0 ? 1 : 0);
}

void EventShutdown() {
  EventState& s = State();
  for (auto& block : s.blocks)
    for (EventHandler*& head : block->heads) {
      FreeList(head);
      head = nullptr;
    }
  s.blocks.clear();
  s.live.clear();
  s.filters.clear();
  s.queue.clear();
}

HEVENT EventRegisterProc(uint32_t event, uint32_t flags, EventProc proc) {
  if (!proc) return nullptr;
  auto* h = new EventHandler;
  h->proc = proc;
  return Insert(event, flags, h);
}

HEVENT EventRegisterCommand(uint32_t event, uint32_t flags, void* record) {
  if (!record) return nullptr;
  auto* h = new EventHandler;
  h->kind = kCommand;
  h->record = record;
  return Insert(event, flags, h);
}

size_t EventQueuedCount() {
  return State().queue.size();
}

}  // namespace vq

using namespace vq;

extern "C" {

int EventDeregister(HEVENT handler) {
  EventHandler* h = Live(handler);
  return h && Remove(h) ? 0 : -1;
}

int EventEnable(HEVENT handler) {
  EventHandler* h = Live(handler);
  if (!h) return -1;
  h->kind &= ~uint32_t{kDisabled};
  return 0;
}

int EventDisable(HEVENT handler) {
  EventHandler* h = Live(handler);
  if (!h) return -1;
  h->kind |= kDisabled;
  return 0;
}

int EventQIsEnabled(HEVENT handler) {
  EventHandler* h = Live(handler);
  return h && !(h->kind & (kDisabled | kShadowed));
}

int EventQHandlerExists(uint32_t event) {
  EventHandler** slot = HeadSlot(event, false);
  return slot && *slot;
}

intptr_t EventTrigger(uint32_t event, intptr_t data) {
  if (DataIsAddress(event) && ArgCount() >= 0) {
    const std::string text = "Event " + std::to_string(event) +
                             " passes an address to its handlers and cannot be triggered by name.";
    ErrReportText(ReportKind::kMessage, nullptr, text.c_str());
    return -1;
  }
  EventState& s = State();
  if (std::find(s.active.begin(), s.active.end(), event) != s.active.end()) return 0;
  s.active.push_back(event);
  PopOnExit<std::vector<uint32_t>> popActive{s.active};

  // Filters: the first to set bit 0 decides bits 0-1, the first to set bit 2 decides bits 2-3,
  // bit 4 stops the calls. A filter removed by an earlier one in this pass is not called.
  uint32_t decided = 0;
  bool handled = false, queued = false;
  const std::vector<EventFilterProc> filters = s.filters;
  for (EventFilterProc f : filters) {
    if (std::find(s.filters.begin(), s.filters.end(), f) == s.filters.end()) continue;
    const uint32_t r = f(event, data);
    if (!handled && (r & 1)) {
      decided |= r & 3;
      handled = true;
    }
    if (!queued && (r & 4)) {
      decided |= r & 0xC;
      queued = true;
    }
    if (r & 0x10) break;
  }
  if (handled) {
    if (queued) {
      const bool duplicate =
          (decided & 8) && std::any_of(s.queue.begin(), s.queue.end(), [&](const Queued& q) {
            return q.event == event && q.data == data;
          });
      if (!duplicate) s.queue.push_back({event, data});
    }
    return (decided >> 1) & 1;
  }

  EventHandler** slot = HeadSlot(event, false);
  if (!slot || !*slot) return 0;
  const size_t walk = s.walks.size();
  s.walks.push_back({event, *slot});
  PopOnExit<std::vector<Walk>> popWalk{s.walks};
  intptr_t result = 0;
  // The walk entry is addressed by index: nested triggers may grow the vector.
  while (EventHandler* h = s.walks[walk].next) {
    s.walks[walk].next = h->next;
    if (h->kind & (kDisabled | kShadowed)) continue;
    if (h->kind & kCommand) {
      result |= g_commandSeams.runEventCommand(h->record, event, data);
    } else {
      result |= h->proc(event, data);
    }
  }
  return result;
}

void EventSetFilterProc(EventFilterProc proc) {
  if (proc) State().filters.insert(State().filters.begin(), proc);
}

int EventRemoveFilterProc(EventFilterProc proc, int triggerQueued) {
  auto& filters = State().filters;
  auto it = std::find(filters.begin(), filters.end(), proc);
  const bool found = it != filters.end();
  if (found) filters.erase(it);
  if (triggerQueued) EventTriggerQueuedEvents();
  return found;
}

void EventTriggerQueuedEvents(void) {
  // Only the events queued so far: one that a filter queues again waits for the next call.
  std::deque<Queued> pending;
  pending.swap(State().queue);
  try {
    while (!pending.empty()) {
      const Queued q = pending.front();
      pending.pop_front();
      EventTrigger(q.event, q.data);
    }
  } catch (...) {
    // An error unwound out of a handler: the events not yet triggered stay queued, in order.
    auto& queue = State().queue;
    queue.insert(queue.begin(), pending.begin(), pending.end());
    throw;
  }
}

}  // extern "C"
