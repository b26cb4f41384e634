// Window system costs on a 200 x 60 headless screen: repainting ten tiled MDI windows full of
// text (every cell drawn), scrolling one window by a row, moving a window across the others,
// and posting and dispatching messages.
#include <cstdio>
#include <string>

#include "platform/headless.h"
#include "platform/mdi.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "support.h"

using namespace vq::platform;

namespace {

intptr_t TextProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg == kMsgPaint) {
    PaintInfo info;
    Painter* p = BeginPaint(w, &info);
    const Rect r = ClientRect(w);
    const std::string line(static_cast<size_t>(r.width() / 8), 'x');
    for (int y = 0; y < r.height(); y += 16) p->DrawText(0, y, line, 0x000000, 0xFFFFFF);
    EndPaint(w, p);
    return 0;
  }
  if (msg == kMsgUser) return a + 1;
  return MdiChildDefaultProc(w, msg, a, b);
}

intptr_t FrameProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  return DefaultProc(w, msg, a, b);
}

}  // namespace

int main() {
  HeadlessBackend backend(200, 60);
  Start(backend);
  RegisterWindowClass("bench.frame", FrameProc);
  RegisterWindowClass("bench.text", TextProc);
  CreateParams p;
  p.class_name = "bench.frame";
  p.rect = ScreenRect();
  const Window frame = CreateWin(p);
  const Window client = MdiCreateClient(frame, ClientRect(frame));
  std::vector<Window> kids;
  for (int i = 0; i < 10; ++i)
    kids.push_back(MdiCreateChild(client, "bench.text", "w" + std::to_string(i), {0, 0, 400, 320}));
  MdiTile(client, TileKind::kVertical);
  ProcessPending();

  const int frames = 200;
  vq::bench::Stopwatch full;
  for (int i = 0; i < frames; ++i) {
    for (Window k : kids) Invalidate(k, nullptr);
    ProcessPending();
  }
  std::printf("platform: full repaint of 10 tiled windows at 200x60: %.3f ms per frame\n",
              full.milliseconds() / frames);

  vq::bench::Stopwatch scroll;
  for (int i = 0; i < frames * 10; ++i) {
    Painter painter(kids[0]);
    painter.ScrollPixels(ClientRect(kids[0]), -16);
    ProcessPending();
  }
  std::printf("platform: scroll one window by a row and repaint the strip: %.4f ms\n",
              scroll.milliseconds() / (frames * 10));

  MdiCascade(client);
  ProcessPending();
  vq::bench::Stopwatch move;
  for (int i = 0; i < frames; ++i) {
    const Rect r = WindowRect(kids[3]);
    MoveWin(kids[3],
            {r.left + 8 * ((i % 2) ? -1 : 1), r.top, r.right + 8 * ((i % 2) ? -1 : 1), r.bottom});
    ProcessPending();
  }
  std::printf("platform: move a window over nine others and repaint: %.3f ms per move\n",
              move.milliseconds() / frames);

  const int messages = 1000000;
  vq::bench::Stopwatch post;
  for (int i = 0; i < messages; ++i) Post(kids[0], kMsgUser, i);
  ProcessPending();
  std::printf("platform: post and dispatch a message: %.1f ns\n", post.seconds() * 1e9 / messages);
  vq::bench::Stopwatch send;
  intptr_t sum = 0;
  for (int i = 0; i < messages; ++i) sum += Send(kids[0], kMsgUser, i);
  std::printf("platform: send a message: %.1f ns (%ld)\n", send.seconds() * 1e9 / messages,
              static_cast<long>(sum % 7));
  Stop();
  return 0;
}
