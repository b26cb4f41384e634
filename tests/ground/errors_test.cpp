// Error traps: matching, scopes, clean-up order, re-raising from handlers and table limits.
#include <functional>
#include <string>
#include <vector>

#include "ground/errors.h"
#include "support/test_support.h"

namespace vq {
namespace {

using test::TrapFixture;

std::vector<std::string>* g_log = nullptr;

int LogCleanup(intptr_t arg) {
  g_log->push_back("cleanup " + std::to_string(arg));
  return 0;
}
int LogAndUnwind(intptr_t code) {
  g_log->push_back("handler " + std::to_string(code));
  return 1;
}

// Raises `raised` under one trap for `trapped`; returns what the trap caught (0 = not caught).
int CaughtBy(uint16_t trapped, uint16_t raised) {
  ErrActivation self;
  int outer = 0;
  ErrActivation outerSelf;
  // An outer catch-all quietly absorbs what the inner trap lets through.
  return ErrTry(outerSelf, 0x700, ErrUnwindQuietly,
                [&] {
                  outer = ErrTry(self, trapped, ErrUnwindQuietly, [&] { ErrRaise(raised); });
                }) == 0
             ? outer
             : 0;
}

class ErrorsTest : public TrapFixture {
 protected:
  std::vector<std::string> log_;
  ErrorsTest() { g_log = &log_; }
  ~ErrorsTest() override { g_log = nullptr; }
};

TEST_F(ErrorsTest, TrapCodesMatchExactlyOrByClass) {
  struct Case {
    uint16_t trap, raised;
    bool caught;
  } cases[] = {
      {0x200, 513, true},  {0x200, 517, true}, {0x200, 1025, false}, {513, 513, true},
      {513, 514, false},   {0x300, 261, true}, {0x300, 513, true},   {0x400, 1036, true},
      {1036, 1025, false}, {0x100, 266, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "trap " << c.trap << " raise " << c.raised);
    EXPECT_EQ(CaughtBy(c.trap, c.raised), c.caught ? c.raised : 0);
  }
}

TEST_F(ErrorsTest, HandlerThenCleanupsTopDownThenResume) {
  ErrActivation outer;
  bool destructorRan = false;
  struct Guard {
    bool& flag;
    ~Guard() { flag = true; }
  };
  const int caught = ErrTry(outer, 0x400, LogAndUnwind, [&] {
    ErrActivation middle;
    ErrTrap(middle, 0, LogCleanup, 1);
    ErrTrap(middle, 0x200, LogAndUnwind);  // does not match 1025
    [&] {
      ErrActivation inner;
      Guard guard{destructorRan};
      ErrTrap(inner, 0, LogCleanup, 2);
      ErrTrap(inner, 0, LogCleanup, 3);  // same code: re-arms the record of argument 2
      ErrTrap(inner, 0x400 | 0, LogCleanup, 0);
      ErrUntrap(inner, 0x400);
      ErrRaise(1025);
      log_.push_back("not reached");
    }();
  });
  EXPECT_EQ(caught, 1025);
  EXPECT_TRUE(destructorRan);
  EXPECT_EQ(log_, (std::vector<std::string>{"handler 1025", "cleanup 3", "cleanup 1"}));
  // Every inner scope is closed; the outer activation keeps its own scope and reuses it.
  const int again = ErrTry(outer, 0x200, ErrUnwindQuietly, [] { ErrRaise(513); });
  EXPECT_EQ(again, 513);
}

TEST_F(ErrorsTest, HandlerRaisingItsOwnCodeReachesTheNextOuterTrap) {
  static int innerCalls;
  innerCalls = 0;
  ErrActivation outer;
  int innerResult = -1;
  const int outerResult = ErrTry(outer, 513, ErrUnwindQuietly, [&] {
    ErrActivation inner;
    innerResult = ErrTry(
        inner, 513,
        [](intptr_t code) {
          ++innerCalls;
          ErrRaise(static_cast<uint16_t>(code));
          return 1;
        },
        [] { ErrRaise(513); });
  });
  EXPECT_EQ(innerCalls, 1);
  EXPECT_EQ(outerResult, 513);
  EXPECT_EQ(innerResult, -1);
}

TEST_F(ErrorsTest, ContinueAnswerReturnsToTheRaiser) {
  ErrActivation self;
  bool after = false;
  EXPECT_EQ(ErrTry(self, 0x200, ErrIgnore,
                   [&] {
                     ErrRaise(513);
                     after = true;
                   }),
            0);
  EXPECT_TRUE(after);
  EXPECT_TRUE(reporter_.reports().empty());
}

TEST_F(ErrorsTest, UntrappedCommandErrorIsReportedAndIgnored) {
  EXPECT_EQ(ErrRaise(1028), 1028);
  ASSERT_EQ(reporter_.reports().size(), 1u);
  EXPECT_EQ(reporter_.reports()[0].kind, ReportKind::kMessage);
  EXPECT_EQ(reporter_.reports()[0].text, "String specified without closing quote.");
  EXPECT_FALSE(ErrQExiting());
}

TEST_F(ErrorsTest, FatalErrorReportsOnceAndUnwindsToTheMainTrap) {
  ErrActivation main;
  const int caught = ErrTry(main, 0x300, ErrFatal, [] {
    ErrActivation inner;
    ErrTry(inner, 0x100, ErrFatal, [] { ErrRaise(261); });
  });
  EXPECT_EQ(caught, ERR_EXIT);
  EXPECT_TRUE(ErrQExiting());
  ASSERT_EQ(reporter_.codes(), std::vector<uint16_t>{261});
  EXPECT_EQ(reporter_.reports()[0].kind, ReportKind::kFatal);
  // Raising 266 while already exiting ends in the main trap without a second message.
  EXPECT_EQ(ErrTry(main, 0x300, ErrFatal, [] { ErrRaise(ERR_EXIT); }), ERR_EXIT);
  EXPECT_EQ(reporter_.reports().size(), 1u);
}

TEST_F(ErrorsTest, FileErrorIsAWarningAndLongMessagesAreCut) {
  ErrReport(513);
  ErrReport(ERR_EXIT);  // never shown
  ASSERT_EQ(reporter_.reports().size(), 1u);
  EXPECT_EQ(reporter_.reports()[0].kind, ReportKind::kWarning);
  EXPECT_EQ(std::string(ErrMessage(1035)), "");
  EXPECT_LT(std::string(ErrMessage(267)).size(), 128u);
}

// Installs one trap per nested activation until `depth`, then raises at the innermost level.
int NestedRaise(int depth, int* installed) {
  ErrActivation self;
  if (depth == 0) {
    ErrRaise(1025);
    return 0;
  }
  const JumpPoint jp = ErrTrap(self, 0x400, ErrUnwindQuietly);
  if (jp != 0) ++*installed;
  try {
    return NestedRaise(depth - 1, installed);
  } catch (const ErrUnwind& u) {
    if (u.target != jp || jp == 0) throw;
    return depth;
  }
}

TEST_F(ErrorsTest, FullTablesInstallNothingAndTheOuterTrapCatches) {
  // 39 scopes fit above scope 0; the 40th activation gets the spare jump point.
  int installed = 0;
  EXPECT_EQ(NestedRaise(45, &installed), 45 - 38);
  EXPECT_EQ(installed, 39);

  // 79 records fit above the base trap; the 80th trap in one activation is not installed.
  ErrActivation outer;
  const int caught = ErrTry(outer, 0x400, ErrUnwindQuietly, [] {
    ErrActivation self;
    for (int i = 1; i <= 78; ++i)
      ASSERT_NE(ErrTrap(self, static_cast<uint16_t>(0x200 + i), ErrIgnore), 0u);
    EXPECT_EQ(ErrTrap(self, 1036, ErrUnwindQuietly), 0u);
    ErrRaise(1036);
  });
  EXPECT_EQ(caught, 1036);
}

}  // namespace
}  // namespace vq
