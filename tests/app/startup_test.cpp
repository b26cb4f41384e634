// The start-up table: any set of parts starts, is reset and starts again in the same process (as
// every test relies on), parts bring what they stand on, and a start that fails on the way stops
// there with the error's code and leaves nothing half-started behind a reset.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/startup.h"
#include "command/library.h"
#include "store/block_store.h"
#include "support/test_support.h"
#include "velquill/storage.h"

namespace vq {
namespace {

class StartupTest : public test::TrapFixture {
 protected:
  StartupTest() {
    for (const char* v : {"VQTMP", "TMPDIR", "TMP", "TEMP"}) unsetenv(v);
    setenv("VQTMP", swap_.path().c_str(), 1);
    setenv("XDG_STATE_HOME", swap_.path().c_str(), 1);
  }
  ~StartupTest() override { StartupReset(); }
  test::TempDir swap_;
};

TEST_F(StartupTest, EveryPartSetStartsAgainAfterAReset) {
  const struct {
    const char* what;
    uint32_t parts;
    bool buffers, libraries;
  } rows[] = {
      {"store", kStartStore, false, false},
      {"buffers", kStartBuffers, true, false},
      {"buffers and events", kStartBuffers | kStartEvents, true, false},
      {"interpreter", kStartInterpreter, false, false},
      {"editor", kStartEditor, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(Startup(row.parts), 0);
      // A started registry holds its model buffer and makes buffers.
      EXPECT_EQ(BufQModelBuffer() != nullptr, row.buffers);
      if (row.buffers) BufSetCurrentBuffer(BufCreate("x", nullptr, 0));
      EXPECT_EQ(BufQBufferCount(), row.buffers ? 1 : 0);
      EXPECT_EQ(!LibSearchPath().empty(), row.libraries);
      StartupReset();
      EXPECT_EQ(BufQModelBuffer(), nullptr);
      EXPECT_TRUE(LibSearchPath().empty());
    }
  }
}

TEST_F(StartupTest, AFailingStartStopsThereAndReportsOnce) {
  // The store cannot get its first frames: its start raises a fatal error.
  VmInjectFrameAllocFailure(0, 1);
  EXPECT_NE(Startup(kStartEditor), 0);
  EXPECT_EQ(reporter_.reports().size(), 1u);
  EXPECT_EQ(BufQModelBuffer(), nullptr);  // the registry after the store never started
  EXPECT_TRUE(LibSearchPath().empty());
  StartupShutdown(true);
}

// Names longer than DOS's 8.3 are cut by the built-in invalid-name handler (registered with the
// buffers and events) unless this system's flags are started, which allow long names. A start
// without them opens "replace_.txt" for "replace_source.txt": a new, empty buffer.
TEST_F(StartupTest, LongFileNamesOpenAsGivenOnceTheSystemFlagsAreStarted) {
  test::TempDir dir;
  const std::string file = dir.file("replace_source.txt");
  test::WriteFile(file, "text\n");
  const struct {
    uint32_t parts;
    const char* opened;
  } rows[] = {
      {kStartBuffers | kStartEvents | kStartSystemFlags, "replace_source.txt"},
      {kStartEditor, "replace_source.txt"},
      {kStartBuffers | kStartEvents, "replace_.txt"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.parts);
    ASSERT_EQ(Startup(row.parts), 0);
    HBUFFER b = BufEditFile(file.c_str());
    ASSERT_NE(b, nullptr);
    BufSetCurrentBuffer(b);
    EXPECT_EQ(std::string(BufQFilename()), dir.file(row.opened));
    StartupReset();
  }
}

}  // namespace
}  // namespace vq
