// A fixture for the message line's tests: the editor started with the message line (its seams
// installed), the window system on a small headless screen with the strip along its bottom row,
// and a current buffer. Keys are queued on the headless backend before the function that reads
// them runs, as a user typing ahead would send them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "command/input/seams.h"
#include "platform/golden.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "support/started.h"
#include "ui/message_line.h"
#include "velquill/constants.h"
#include "velquill/storage.h"
#include "velquill/ui.h"
#include "velquill/util.h"

namespace vq::test {

class UiFixture : public ::testing::Test {
 protected:
  explicit UiFixture(int width = 80, int height = 3) : backend_(width, height) {
    platform::Start(backend_);
    ui::MsgLineCreate(0);
    buffer_ = BufCreate("ui", nullptr, 0);
    BufSetCurrentBuffer(buffer_);
    // A prompt that never gets its answer ends after ten idle minutes instead of hanging.
    backend_.SetIdleHook([] {
      if (platform::NowMs() > 600000) platform::PostQuit(0);
    });
  }
  ~UiFixture() override {
    ui::MsgLineDestroy();
    platform::Stop();
  }

 public:
  void Type(const std::string& text) { backend_.TypeText(text); }
  void Press(std::initializer_list<uint32_t> codes) {
    for (uint32_t c : codes) backend_.PressKey(c);
  }

 protected:
  static std::string Take(char* s) {
    std::string out = s ? s : "<null>";
    StrFree(s);
    return out;
  }
  // The bottom row of the screen as presented now.
  std::string Line() {
    platform::PresentScreen();
    return backend_.RowText(backend_.Height() - 1);
  }
  void ExpectGolden(const std::string& name) {
    platform::PresentScreen();
    const char* root = std::getenv("VQ_TEST_SOURCE_DIR");
    const std::string path = std::string(root ? root : ".") + "/tests/ui/golden/" + name + ".txt";
    const char* update = std::getenv("VQ_UPDATE_GOLDEN");
    std::string diff;
    EXPECT_TRUE(platform::CompareGolden(backend_.screen(), path,
                                        update != nullptr && std::string(update) == "1", &diff))
        << diff;
  }

  Started started_{kStartMessageLine | kStartMarks};
  platform::HeadlessBackend backend_;
  HBUFFER buffer_ = nullptr;
};

}  // namespace vq::test
