// The headless screen the view benchmarks paint on: a frame window filling it with an MDI client,
// as the running editor has them.
#pragma once

#include "platform/headless.h"
#include "platform/mdi.h"
#include "platform/window.h"

namespace vq::bench {

struct HeadlessFrame {
  platform::Window frame = 0;
  platform::Window client = 0;
};

// Starts the window system on `backend` and makes the frame and its client.
inline HeadlessFrame MakeHeadlessFrame(platform::HeadlessBackend& backend) {
  platform::Start(backend);
  platform::RegisterWindowClass("BenchFrame", platform::DefaultProc, 0, 0);
  platform::CreateParams p;
  p.class_name = "BenchFrame";
  p.rect = platform::ScreenRect();
  HeadlessFrame made;
  made.frame = platform::CreateWin(p);
  made.client = platform::MdiCreateClient(made.frame, platform::ClientRect(made.frame));
  return made;
}

}  // namespace vq::bench
