// The event core: handler ordering flags, hidden lists and their return on removal, removal while
// a walk is in progress, the no-re-entry rule, filters and the queue, and the core's event hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

#include "command/event.h"
#include "ground/hooks.h"
#include "support/started.h"
#include "support/test_support.h"
#include "velquill/command.h"

namespace vq {
namespace {

constexpr uint32_t kEvent = 0x410;

std::vector<int> gLog;
std::map<int, std::function<intptr_t(uint32_t, intptr_t)>> gAction;

// Handler number Id: logs its number and runs its action, if any.
template <int Id>
intptr_t H(uint32_t event, intptr_t data) {
  gLog.push_back(Id);
  auto it = gAction.find(Id);
  return it != gAction.end() ? it->second(event, data) : 0;
}

const EventProc kProcs[] = {nullptr, H<1>, H<2>, H<3>, H<4>, H<5>, H<6>};

class EventTest : public test::TrapFixture {
 protected:
  ~EventTest() override {
    EventShutdown();
    EventSetCommandHooks(nullptr, nullptr);
    gLog.clear();
    gAction.clear();
  }

  HEVENT Reg(int id, uint32_t flags, uint32_t event = kEvent) {
    handles_[id] = EventRegisterProc(event, flags, kProcs[id]);
    return handles_[id];
  }
  std::vector<int> Run(uint32_t event = kEvent, intptr_t data = 0) {
    gLog.clear();
    EventTrigger(event, data);
    return gLog;
  }

  std::map<int, HEVENT> handles_;
  test::Started started_{kStartEvents};
};

using V = std::vector<int>;

TEST_F(EventTest, OrderingFlags) {
  constexpr uint32_t N = EVENT_NORMAL, F = EVENT_FIRST, L = EVENT_LAST, O = EVENT_ONLY,
                     P = EVENT_PERMANENT;
  struct Row {
    std::vector<std::pair<int, uint32_t>> registrations;
    V order;
    V refused;
  } const rows[] = {
      {{{1, N}, {2, N}}, {1, 2}, {}},
      {{{1, L}, {2, N}, {3, N}}, {2, 3, 1}, {}},
      {{{1, N}, {2, F}, {3, N}}, {2, 1, 3}, {}},
      {{{1, N}, {2, L}, {3, F}, {4, N}}, {3, 1, 4, 2}, {}},
      {{{1, F}, {2, F}}, {2}, {}},  // the second FIRST hides the first
      {{{1, L}, {2, N}, {3, L}}, {2, 3}, {}},
      {{{1, N}, {2, N}, {3, O}}, {3}, {}},
      {{{1, N}, {2, F | L}}, {2}, {}},  // FIRST with LAST means ONLY
      {{{1, O}, {2, N}, {3, F}}, {3, 1, 2}, {}},
      {{{1, N | P}, {2, O}}, {1}, {2}},
      {{{1, L}, {2, N | P}, {3, F | L}}, {2, 1}, {3}},
      {{{1, F | P}, {2, F}, {3, N}}, {1, 3}, {2}},
      {{{1, L | P}, {2, L}, {3, N}}, {3, 1}, {2}},
  };
  for (size_t r = 0; r < std::size(rows); ++r) {
    for (auto [id, flags] : rows[r].registrations) {
      const bool refused = std::count(rows[r].refused.begin(), rows[r].refused.end(), id) > 0;
      EXPECT_EQ(Reg(id, flags) == nullptr, refused) << "row " << r << " handler " << id;
    }
    EXPECT_EQ(Run(), rows[r].order) << "row " << r;
    EventShutdown();
  }
}

TEST_F(EventTest, RemovalBringsHiddenHandlersBack) {
  Reg(1, EVENT_FIRST);
  Reg(2, EVENT_FIRST);
  EXPECT_FALSE(EventQIsEnabled(handles_[1]));
  EXPECT_EQ(EventDeregister(handles_[2]), 0);
  EXPECT_TRUE(EventQIsEnabled(handles_[1]));
  EXPECT_EQ(Run(), V{1});
  EventShutdown();

  // An ONLY handler's hidden list returns between its neighbours.
  Reg(1, EVENT_NORMAL);
  Reg(2, EVENT_FIRST);
  Reg(3, EVENT_ONLY);
  Reg(4, EVENT_FIRST);
  Reg(5, EVENT_NORMAL);
  EXPECT_EQ(Run(), (V{4, 3, 5}));
  EXPECT_EQ(EventDeregister(handles_[3]), 0);
  EXPECT_EQ(Run(), (V{4, 2, 1, 5}));
  EXPECT_TRUE(EventQIsEnabled(handles_[2]));
  EventShutdown();

  // Hidden handlers can be removed too; a hidden handler that hides others passes them up.
  Reg(1, EVENT_FIRST);
  Reg(2, EVENT_FIRST);
  Reg(3, EVENT_FIRST);
  EXPECT_EQ(EventDeregister(handles_[2]), 0);
  EXPECT_EQ(Run(), V{3});
  EXPECT_FALSE(EventQIsEnabled(handles_[1]));
  EXPECT_EQ(EventDeregister(handles_[3]), 0);
  EXPECT_EQ(Run(), V{1});
  EXPECT_EQ(EventDeregister(handles_[1]), 0);
  EXPECT_FALSE(EventQHandlerExists(kEvent));
}

TEST_F(EventTest, RemovalDuringAWalk) {
  for (int id = 1; id <= 4; ++id) Reg(id, EVENT_NORMAL);
  // Handler 2 removes itself and the next handler: the walk goes on with handler 4.
  gAction[2] = [this](uint32_t, intptr_t) {
    EXPECT_EQ(EventDeregister(handles_[2]), 0);
    EXPECT_EQ(EventDeregister(handles_[3]), 0);
    return intptr_t{0};
  };
  EXPECT_EQ(Run(), (V{1, 2, 4}));
  EXPECT_EQ(Run(), (V{1, 4}));
  // Removal from a nested trigger of another event updates the outer walk as well.
  Reg(5, EVENT_NORMAL, kEvent + 1);
  gAction[1] = [](uint32_t, intptr_t) { return EventTrigger(kEvent + 1, 0); };
  gAction[5] = [this](uint32_t, intptr_t) { return intptr_t{EventDeregister(handles_[4])}; };
  EXPECT_EQ(Run(), (V{1, 5}));
}

TEST_F(EventTest, NoReentryAndResults) {
  intptr_t inner = -1;
  Reg(1, EVENT_NORMAL);
  Reg(2, EVENT_NORMAL);
  Reg(3, EVENT_NORMAL, kEvent + 1);
  gAction[1] = [&inner](uint32_t e, intptr_t) {
    inner = EventTrigger(e, 0);  // its own event: not triggered again
    return intptr_t{1};
  };
  gAction[2] = [](uint32_t, intptr_t) { return EventTrigger(kEvent + 1, 0) | 4; };
  gAction[3] = [](uint32_t, intptr_t) { return EventTrigger(kEvent, 0) + 16; };  // still active
  EXPECT_EQ(EventTrigger(kEvent, 0), 1 | 4 | 16);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(gLog, (V{1, 2, 3}));

  // Disabled handlers are skipped.
  EXPECT_EQ(EventDisable(handles_[1]), 0);
  EXPECT_FALSE(EventQIsEnabled(handles_[1]));
  EXPECT_EQ(Run(), (V{2, 3}));
  EXPECT_EQ(EventEnable(handles_[1]), 0);
  EXPECT_EQ(Run(), (V{1, 2, 3}));
}

TEST_F(EventTest, ErrorsUnwindingThroughATriggerLeaveItUsable) {
  Reg(1, EVENT_NORMAL);
  gAction[1] = [](uint32_t, intptr_t) {
    ErrRaise(ERR_BAD_PATTERN);
    return intptr_t{0};
  };
  ErrActivation self;
  EXPECT_EQ(ErrTry(self, ERR_BAD_PATTERN, ErrUnwindQuietly, [] { EventTrigger(kEvent, 0); }),
            ERR_BAD_PATTERN);
  gAction.clear();
  EXPECT_EQ(Run(), V{1});  // the event is no longer marked active
}

TEST_F(EventTest, UnknownHandles) {
  HEVENT h = Reg(1, EVENT_NORMAL);
  EXPECT_EQ(EventDeregister(h), 0);
  int notAHandler = 0;
  for (HEVENT bad : {HEVENT{nullptr}, h, reinterpret_cast<HEVENT>(&notAHandler)}) {
    EXPECT_EQ(EventDeregister(bad), -1);
    EXPECT_EQ(EventEnable(bad), -1);
    EXPECT_EQ(EventDisable(bad), -1);
    EXPECT_EQ(EventQIsEnabled(bad), 0);
  }
  EXPECT_EQ(EventRegisterProc(kEvent, 0, nullptr), nullptr);
}

TEST_F(EventTest, EventNumbersAcrossBlocks) {
  const uint32_t events[] = {0, 15, 16, 0x42F, 0x7FFFFFFF, 0xFFFFFFFF};
  int id = 1;
  for (uint32_t e : events) EventRegisterProc(e, 0, kProcs[id++ % 6 + 1]);
  for (uint32_t e : events) {
    EXPECT_TRUE(EventQHandlerExists(e)) << e;
    EXPECT_EQ(Run(e).size(), 1u) << e;
  }
  EXPECT_FALSE(EventQHandlerExists(1));
  EXPECT_FALSE(EventQHandlerExists(0x430));
  EXPECT_FALSE(EventQHandlerExists(0xFFFFFFFE));
}

uint32_t gFilterAnswer[3];
std::vector<int> gFilterLog;
template <int Id>
uint32_t Filter(uint32_t, intptr_t) {
  gFilterLog.push_back(Id);
  return gFilterAnswer[Id];
}

TEST_F(EventTest, Filters) {
  Reg(1, EVENT_NORMAL);
  gAction[1] = [](uint32_t, intptr_t data) { return data; };
  EventSetFilterProc(Filter<1>);
  EventSetFilterProc(Filter<2>);  // called first
  struct Row {
    uint32_t answer2, answer1;
    intptr_t result;
    bool handlersRun;
    size_t queued;  // queue length afterwards
    V called;
  } const rows[] = {
      {0, 0, 7, true, 0, {2, 1}},
      {1 | 2 | 4, 0, 1, false, 1, {2, 1}},
      {1 | 2 | 4, 0, 1, false, 2, {2, 1}},  // the same pair again
      {1 | 4 | 8, 0, 0, false, 2, {2, 1}},  // bit 3: not if already queued
      {1, 1 | 2 | 4, 0, false, 3, {2, 1}},  // bits 0-1 from 2, bits 2-3 from 1
      {4, 1 | 2, 1, false, 4, {2, 1}},      // queued by 2, handled by 1
      {4, 0, 7, true, 4, {2, 1}},           // queue bits alone do nothing
      {0x10, 1 | 2, 7, true, 4, {2}},       // bit 4 stops the filter calls
      {1 | 2 | 0x10, 1 | 4, 1, false, 4, {2}},
  };
  for (size_t r = 0; r < std::size(rows); ++r) {
    gFilterAnswer[2] = rows[r].answer2;
    gFilterAnswer[1] = rows[r].answer1;
    gFilterLog.clear();
    gLog.clear();
    EXPECT_EQ(EventTrigger(kEvent, 7), rows[r].result) << "row " << r;
    EXPECT_EQ(!gLog.empty(), rows[r].handlersRun) << "row " << r;
    EXPECT_EQ(EventQueuedCount(), rows[r].queued) << "row " << r;
    EXPECT_EQ(gFilterLog, rows[r].called) << "row " << r;
  }
  // Triggering the queue while a filter still queues: each event once, then queued again.
  gFilterAnswer[2] = 1 | 4;
  gLog.clear();
  EventTriggerQueuedEvents();
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(EventQueuedCount(), 4u);
  // Removing the filters with the flag runs the queued events through the handlers, in order.
  gFilterAnswer[1] = 0;
  EXPECT_EQ(EventRemoveFilterProc(Filter<2>, 0), 1);
  EXPECT_EQ(EventRemoveFilterProc(Filter<2>, 0), 0);
  EXPECT_EQ(EventRemoveFilterProc(Filter<1>, 1), 1);
  EXPECT_EQ(gLog, (V{1, 1, 1, 1}));
  EXPECT_EQ(EventQueuedCount(), 0u);
}

TEST_F(EventTest, QueueKeepsOrderAndData) {
  gFilterAnswer[1] = 1 | 4;
  EventSetFilterProc(Filter<1>);
  std::vector<intptr_t> seen;
  Reg(1, EVENT_NORMAL);
  Reg(2, EVENT_NORMAL, kEvent + 1);
  gAction[1] = gAction[2] = [&seen](uint32_t e, intptr_t d) {
    seen.push_back(static_cast<intptr_t>(e) * 100 + d);
    return intptr_t{0};
  };
  EventTrigger(kEvent, 1);
  EventTrigger(kEvent + 1, 2);
  EventTrigger(kEvent, 3);
  EXPECT_TRUE(seen.empty());
  EventRemoveFilterProc(Filter<1>, 0);
  EventTriggerQueuedEvents();
  EXPECT_EQ(seen,
            (std::vector<intptr_t>{kEvent * 100 + 1, (kEvent + 1) * 100 + 2, kEvent * 100 + 3}));
}

TEST_F(EventTest, CoreHookReachesTheHandlers) {
  Reg(1, EVENT_NORMAL, EVENT_TMP_SPACE_FULL);
  gAction[1] = [](uint32_t, intptr_t data) { return data; };
  EXPECT_EQ(hooks::triggerEvent(EVENT_TMP_SPACE_FULL, 5), 5);
  gAction[1] = [](uint32_t, intptr_t) { return intptr_t{1} << 40; };  // high bits still object
  EXPECT_NE(hooks::triggerEvent(EVENT_TMP_SPACE_FULL, 0), 0);
  EventShutdown();
  EXPECT_EQ(hooks::triggerEvent(EVENT_TMP_SPACE_FULL, 5), 0);
}

TEST_F(EventTest, CommandHandlersUseTheInterpreterSeam) {
  static std::vector<std::pair<void*, intptr_t>> runs;
  static std::vector<void*> released;
  runs.clear();
  released.clear();
  EventSetCommandHooks(
      [](void* record, uint32_t, intptr_t data) {
        runs.push_back({record, data});
        return intptr_t{2};
      },
      [](void* record) { released.push_back(record); });
  int recordA = 0, recordB = 0;
  HEVENT a = EventRegisterCommand(kEvent, EVENT_PERMANENT, &recordA);
  EXPECT_EQ(EventRegisterCommand(kEvent, EVENT_ONLY, &recordB), nullptr);  // refused
  EXPECT_TRUE(released.empty());  // the caller releases a refused record
  EXPECT_EQ(EventTrigger(kEvent, 9), 2);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::pair<void*, intptr_t>{&recordA, 9}));
  EXPECT_EQ(EventDeregister(a), 0);
  EXPECT_EQ(released, std::vector<void*>{&recordA});
}

}  // namespace
}  // namespace vq
