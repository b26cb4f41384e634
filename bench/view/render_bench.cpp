// The display on big text, each figure beside its physical limit measured in the same run:
//   opening a 400 MiB file and composing the first screen of a 200 x 60 window, against reading
//   that screen's bytes from the file with pread, with the peak resident memory (the file is
//   never read whole);
//   typing a character at the end of a 1 MiB line and composing the changed screen, against one
//   memchr over the line (what finding its start costs at least);
//   MovPageDown plus the update at random places of the 400 MiB file, against a pread of the
//   bytes of one screen at a random offset;
//   the bytes sent to a terminal for one typed character, against the shortest form (a cursor
//   position and the character).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "headless_frame.h"
#include "platform/headless.h"
#include "platform/mdi.h"
#include "platform/terminal/renderer.h"
#include "platform/window.h"
#include "storage/buffer.h"
#include "support.h"
#include "velquill/constants.h"
#include "velquill/marks.h"
#include "velquill/storage.h"
#include "velquill/view.h"
#include "view/view_start.h"
#include "view/window.h"

using namespace vq;

namespace {

constexpr int64_t kFileSize = 400LL << 20;
constexpr int kWidth = 200;
constexpr int kHeight = 60;

void Ratio(const char* what, double ours, double limit, const char* unit) {
  std::printf("%-58s %10.3f %s   limit %10.3f %s   ratio %6.1f\n", what, ours, unit, limit, unit,
              limit > 0 ? ours / limit : 0.0);
}

// A maximised window over the whole screen: its text area is the screen.
HWINDOW MaximisedWindow(platform::Window client) {
  HWINDOW w = WinCreate(0, 0, kWidth * 8, kHeight * 16, 0);
  WinSetCurrentWindow(w);
  WinSetSysFlags(WinQSysFlags() | WINDOW_MAXIMIZED);
  (void)client;
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  const std::string path = dir + "/view_400mib.txt";
  bench::MakeLinesFile(path, kFileSize);

  platform::HeadlessBackend backend(kWidth, kHeight);
  const auto [frame, client] = bench::MakeHeadlessFrame(backend);
  if (Startup(kStartMarks | kStartView | kStartKeys) != 0) return 1;
  ViewSetClient(client, frame);
  platform::ProcessPending();

  // 1. Open and compose the first screen.
  const double before = bench::PeakResidentMiB();
  bench::Stopwatch open;
  BufEditFile(path.c_str());
  HWINDOW w = view::CurrentWindow();
  if (w == nullptr) w = MaximisedWindow(client);
  WinSetSysFlags(WinQSysFlags() | WINDOW_MAXIMIZED);
  view::UpdateAll();
  const double openMs = open.milliseconds();
  std::printf("window: %d x %d cells of text\n", w->state.columns - 1, w->state.rows - 1);
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> screenBytes(static_cast<size_t>(kWidth) * kHeight);
  bench::Stopwatch readFirst;
  if (pread(fd, screenBytes.data(), screenBytes.size(), 0) < 0) return 1;
  const double readMs = readFirst.milliseconds();
  Ratio("open 400 MiB and compose the first 200x60 screen", openMs, readMs, "ms");
  std::printf("%-58s %10.1f MiB (before opening %.1f MiB)\n", "peak resident memory",
              bench::PeakResidentMiB(), before);

  // 2. MovPageDown plus the update at random places.
  std::mt19937 rng(7);
  MovEOF();
  const int lines = BufQCurrentLine();
  MovTopBuf();
  double pageMs = 0, preadMs = 0;
  constexpr int kRounds = 200;
  for (int i = 0; i < kRounds; ++i) {
    MovToLine(static_cast<int>(rng() % static_cast<uint32_t>(std::max(lines - 100, 1))) + 1);
    view::UpdateAll();
    bench::Stopwatch page;
    MovPageDown();
    view::UpdateAll();
    pageMs += page.milliseconds();
    bench::Stopwatch read;
    if (pread(fd, screenBytes.data(), screenBytes.size(), rng() % (kFileSize - 20000)) < 0)
      return 1;
    preadMs += read.milliseconds();
  }
  Ratio("MovPageDown plus update at a random place (mean)", pageMs / kRounds, preadMs / kRounds,
        "ms");
  close(fd);

  // 3. A character typed at the end of a 1 MiB line, and the bytes a terminal gets for it.
  HBUFFER line = BufCreate("line", nullptr, 0);
  WinAttachBuf(w, line);
  std::string text(1 << 20, 'a');
  for (size_t i = 0; i < text.size(); i += 7) text[i] = ' ';
  text += '\n';
  BufInsertStrN(text.data(), static_cast<int>(text.size()));
  MovAbs(1, 1);
  MovEOL();
  view::UpdateAll();
  platform::terminal::Renderer terminal;
  platform::terminal::CursorState cursor;
  terminal.render(backend.screen(), cursor);
  double typeMs = 0, insertMs = 0;
  size_t bytes = 0;
  constexpr int kTyped = 50;
  for (int i = 0; i < kTyped; ++i) {
    bench::Stopwatch type;
    BufInsertChar('x');
    insertMs += type.milliseconds();
    view::UpdateAll();
    typeMs += type.milliseconds();
    bytes += terminal.render(backend.screen(), cursor).size();
  }
  bench::Stopwatch scan;
  const void* found = std::memchr(text.data(), '\n', text.size());
  const double scanMs = scan.milliseconds();
  Ratio("type at the end of a 1 MiB line and compose (mean)", typeMs / kTyped,
        found != nullptr ? scanMs : 0, "ms");
  std::printf("%-58s %10.3f ms\n", "  of which the insertion itself (mean)", insertMs / kTyped);
  std::printf("%-58s %10.1f bytes (the row scrolls sideways with every character)\n",
              "  terminal bytes per character there", static_cast<double>(bytes) / kTyped);

  // 4. The bytes a terminal gets for a character typed in an ordinary line.
  HBUFFER small = BufCreate("small", nullptr, 0);
  WinAttachBuf(w, small);
  const std::string lineText = "int main(int argc, char** argv) {\n  return 0;\n}\n";
  for (int i = 0; i < 30; ++i) BufInsertStrN(lineText.data(), static_cast<int>(lineText.size()));
  MovAbs(20, 12);
  view::UpdateAll();
  terminal.render(backend.screen(), cursor);
  bytes = 0;
  for (int i = 0; i < kTyped; ++i) {
    BufInsertChar('x');
    view::UpdateAll();
    const platform::Point caret = platform::GetCaretPos();
    cursor.visible = true;
    cursor.x = caret.x / 8;
    cursor.y = caret.y / 16;
    bytes += terminal.render(backend.screen(), cursor).size();
  }
  const double perChar = static_cast<double>(bytes) / kTyped;
  Ratio("terminal bytes for one typed character", perChar, 8.0, "bytes");

  StartupShutdown(false);
  platform::Stop();
  return 0;
}
