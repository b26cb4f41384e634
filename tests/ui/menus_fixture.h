// Shared fixture of the menu, bar and mouse tests: the editor's keys, marks and buffers started,
// a headless 80 x 25 screen with a frame window that hands its menu messages to the menus, and a
// one-row status strip at the bottom that shows what the menus put on the message line.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/startup.h"
#include "platform/golden.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "support/started.h"

namespace vq::ui::test {

class UiTest : public ::testing::Test {
 protected:
  UiTest();
  ~UiTest() override;

  void Pump() { platform::ProcessPending(); }
  // Compares the screen with tests/ui/golden/<name>.txt (VQ_UPDATE_GOLDEN=1 rewrites it).
  void ExpectGolden(const std::string& name);
  // The text of the current buffer.
  static std::string BufferText();

  vq::test::Started started_{kStartKeys | kStartMarks};
  platform::HeadlessBackend backend_{80, 25};
  platform::Window frame_ = 0;
  platform::Window status_ = 0;
};

// What the menus last put on the message line.
extern std::string g_status;
extern std::vector<std::string> g_warnings;

}  // namespace vq::ui::test
