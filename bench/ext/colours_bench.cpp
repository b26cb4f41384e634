// The start-up library's extended colours (ExtColors) on a 200 x 60 window of C++ source: the
// time to colour the shown lines before a paint after a character was typed on them, and after
// paging to a new range. The colouring is timed alone, as the display event runs it just before
// the window is painted. The peer is a plain scan of the same bytes in memory, the lines the
// colouring reads (the shown ones and those above them it looks back over): memchr for the line
// ends and a loop that classifies every byte through a table; the ratio is printed, and beside it
// the scan of the shown lines alone.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "command/library.h"
#include "headless_frame.h"
#include "platform/headless.h"
#include "platform/mdi.h"
#include "platform/window.h"
#include "support.h"
#include "velquill/velquill.h"
#include "view/view_start.h"

using namespace vq;

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 60;
constexpr int kLookBack = 200;  // the lines above the shown ones that the colouring reads

// A piece of ordinary C++: comments, literals, keywords, names; `n` makes its names its own.
std::string Piece(int n) {
  const std::string id = std::to_string(n);
  return "// Reads the records of table " + id +
         " and keeps those whose key is in range; the\n"
         "// others are counted so that the caller can report them.\n"
         "/* Block comments cross lines too:\n"
         "   the scanner must carry its state. */\n"
         "namespace store" +
         id +
         " {\n"
         "\n"
         "struct Record" +
         id +
         " {\n"
         "  int key = 0;\n"
         "  const char* name = nullptr;\n"
         "  double weight = 1.0;\n"
         "};\n"
         "\n"
         "static int Filter" +
         id + "(std::vector<Record" + id +
         ">& records, int low, int high) {\n"
         "  int dropped = 0;\n"
         "  for (auto it = records.begin(); it != records.end();) {\n"
         "    if (it->key < low || it->key > high) {\n"
         "      std::fprintf(stderr, \"record %d out of range [%d, %d]\\n\", it->key, low, high);\n"
         "      it = records.erase(it);\n"
         "      ++dropped;\n"
         "      continue;\n"
         "    }\n"
         "    if (it->name == nullptr) it->name = \"unnamed\";  // a default\n"
         "    const char quote = '\\'';\n"
         "    while (std::strchr(it->name, quote) != nullptr) ++it->weight;\n"
         "    ++it;\n"
         "  }\n"
         "  return dropped;\n"
         "}\n"
         "\n"
         "template <typename T>\n"
         "inline T Clamp" +
         id +
         "(T value, T low, T high) {\n"
         "  return value < low ? low : value > high ? high : value;\n"
         "}\n"
         "\n"
         "}  // namespace store" +
         id +
         "\n"
         "\n";
}

// The classes of the peer's byte loop: what a colouring scanner tells apart.
struct Classes {
  unsigned char of[256] = {};
  Classes() {
    for (int c = 0; c < 256; ++c)
      of[c] = (std::isalnum(c) || c == '_') ? 1
              : c == '"' || c == '\''       ? 2
              : c == '/'                    ? 3
              : c == '*'                    ? 4
              : c == '\\'                   ? 5
                                            : 0;
  }
};

// The peer: from `from` to the end of `lines` lines, each line's end found with memchr and its
// bytes classified; returns the number of changes of class, a count the compiler must compute.
long PeerScan(const std::string& text, size_t from, int lines, const Classes& classes) {
  long runs = 0;
  const char* p = text.data() + from;
  const char* end = text.data() + text.size();
  for (int i = 0; i < lines && p < end; ++i) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (eol == nullptr) eol = end;
    unsigned previous = 0;
    for (const char* q = p; q < eol; ++q) {
      const unsigned c = classes.of[static_cast<unsigned char>(*q)];
      runs += c != previous;
      previous = c;
    }
    p = eol + 1;
  }
  return runs;
}

volatile long gSink;

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  const std::string path = dir + "/colours_bench.cpp";
  // The user's start-up script is looked for under XDG_CONFIG_HOME: none here.
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  std::string text;
  for (int n = 0; text.size() < 256 * 1024; ++n) text += Piece(n);
  {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  std::vector<size_t> lineStart{0};  // offsets of the lines, 1-based through lineStart[line - 1]
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') lineStart.push_back(i + 1);
  const int lines = static_cast<int>(lineStart.size()) - 1;

  platform::HeadlessBackend backend(kWidth, kHeight);
  const auto [frame, client] = bench::MakeHeadlessFrame(backend);
  StartupOptions options;
  options.arguments = {"velquill"};
  const std::string vqstart = VQ_VQSTART;
  options.libraryPath =
      LibPathSources{vqstart.substr(0, vqstart.rfind('/')), std::nullopt, std::nullopt};
  if (Startup(kStartMarks | kStartView | kStartKeys | kStartSystemFlags | kStartStartupLibrary,
              options) != 0)
    return 1;
  ViewSetClient(client, frame);
  platform::ProcessPending();

  HBUFFER buffer = BufEditFile(path.c_str());
  if (buffer == nullptr) return 1;
  HWINDOW window = WinCreate(0, 0, kWidth * 8, kHeight * 16, 0);
  WinSetCurrentWindow(window);
  WinSetSysFlags(WinQSysFlags() | WINDOW_MAXIMIZED);
  WinAttachBuf(window, buffer);
  BufSetCurrentBuffer(buffer);
  if (LibFunctionExec("ExtColors 1") != 0) {
    std::printf("ExtColors: the start-up library did not answer\n");
    return 1;
  }
  const intptr_t handle = reinterpret_cast<intptr_t>(window);
  const auto colour = [&] { EventTrigger(EVENT_WINDOW_DISPLAY, handle); };
  const Classes classes;
  // The peer over the lines the colouring reads for a window whose first line is `first`.
  const auto peer = [&](int first, int height, bool lookBack) {
    const int from = lookBack ? std::max(1, first - kLookBack) : first;
    return PeerScan(text, lineStart[static_cast<size_t>(from - 1)], first + height - from + 1,
                    classes);
  };

  // 1. A character typed on a shown line, then the colouring before the paint.
  MovToLine(lines / 2);
  WinUpdate();
  const int first = WinQFirstLine();
  const int height = WinQTextHeight();
  MovAbs(first + height / 2, 1);
  constexpr int kRounds = 400;
  double changeMs = 0;
  for (int i = 0; i < kRounds; ++i) {
    if (i % 2 == 0) {
      BufInsertChar(' ');
    } else {
      BufBackspace(1);
    }
    bench::Stopwatch watch;
    colour();
    changeMs += watch.milliseconds();
  }
  // Nothing changed: the display event only compares.
  bench::Stopwatch idleWatch;
  for (int i = 0; i < kRounds; ++i) colour();
  const double idleMs = idleWatch.milliseconds();
  // A shown line that starts with a keyword has taken the keywords' colour.
  int keywordLine = first;
  while (keywordLine < first + height &&
         text.compare(lineStart[static_cast<size_t>(keywordLine - 1)], 7, "struct ") != 0)
    ++keywordLine;
  const bool coloured = (MovAbs(keywordLine, 1), AttrQColor()) == ColorKeywords(-1);

  bench::Stopwatch changePeerWatch;
  for (int i = 0; i < kRounds; ++i) gSink = peer(first, height, true);
  const double changePeerMs = changePeerWatch.milliseconds();
  bench::Stopwatch shownPeerWatch;
  for (int i = 0; i < kRounds; ++i) gSink = peer(first, height, false);
  const double shownPeerMs = shownPeerWatch.milliseconds();

  // 2. Paging down from the top: every page a new range to colour.
  MovTopBuf();
  WinUpdate();
  std::vector<int> firsts;
  double pageMs = 0;
  while (static_cast<int>(firsts.size()) < kRounds) {
    MovPageDown();
    const int top = WinQFirstLine();
    if (top + height > lines) break;
    if (!firsts.empty() && top <= firsts.back()) break;  // the page did not move
    firsts.push_back(top);
    bench::Stopwatch watch;
    colour();
    pageMs += watch.milliseconds();
    WinUpdate();
  }
  const int pages = static_cast<int>(firsts.size());
  bench::Stopwatch pagePeerWatch;
  for (int top : firsts) gSink = peer(top, height, true);
  const double pagePeerMs = pagePeerWatch.milliseconds();

  const double readBytes =
      static_cast<double>(lineStart[static_cast<size_t>(first + height)] -
                          lineStart[static_cast<size_t>(std::max(first - kLookBack, 1) - 1)]);
  std::printf(
      "ExtColors: %d x %d window of C++ (%d lines, %.0f KiB); %d lines read per screen, "
      "%.0f KiB\n",
      kWidth, height, lines, text.size() / 1024.0, kLookBack + height + 1, readBytes / 1024.0);
  std::printf("ExtColors: colour the screen after a typed character: %.3f ms per screen%s\n",
              changeMs / kRounds, coloured ? "" : "  (NOT COLOURED)");
  std::printf(
      "ExtColors:   peer, memchr and a byte classification loop over the same bytes: "
      "%.4f ms; ratio %.1f\n",
      changePeerMs / kRounds, changeMs / changePeerMs);
  std::printf("ExtColors:   peer over the shown lines alone: %.4f ms; ratio %.1f\n",
              shownPeerMs / kRounds, changeMs / shownPeerMs);
  std::printf("ExtColors:   display event with nothing changed: %.4f ms\n", idleMs / kRounds);
  std::printf("ExtColors: colour a new range after MovPageDown (%d pages): %.3f ms per screen\n",
              pages, pages > 0 ? pageMs / pages : 0.0);
  std::printf(
      "ExtColors:   peer, memchr and a byte classification loop over the same bytes: "
      "%.4f ms; ratio %.1f\n",
      pages > 0 ? pagePeerMs / pages : 0.0, pagePeerMs > 0 ? pageMs / pagePeerMs : 0.0);
  StartupShutdown();
  platform::Stop();
  return coloured && pages > 0 ? 0 : 1;
}
