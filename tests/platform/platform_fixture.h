// Shared fixture of the platform tests: a fresh window system on an 80 x 25 headless screen for
// each test, a message log, and golden-screen checks against tests/platform/golden/.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/golden.h"
#include "platform/headless.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace vq::platform::test {

class PlatformTest : public ::testing::Test {
 protected:
  PlatformTest() : backend_(80, 25) { Start(backend_); }
  ~PlatformTest() override { Stop(); }

  // Compares the presented screen with golden/<name>.txt (VQ_UPDATE_GOLDEN=1 rewrites it).
  void ExpectGolden(const std::string& name);
  // Runs everything pending and presents.
  void Pump() { ProcessPending(); }

  HeadlessBackend backend_;
};

// A short name for a message number, for logs.
std::string MsgName(uint32_t msg);

// Cells in pixels: the top-left pixel of cell (x, y) and a rectangle of cells.
inline Rect CellRect(int x, int y, int w, int h) {
  return {x * 8, y * 16, (x + w) * 8, (y + h) * 16};
}

}  // namespace vq::platform::test
