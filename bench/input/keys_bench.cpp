// Keys through the whole input path: decoded key-down and key-up events from the headless backend
// become window messages, key codes in the type-ahead queue, a lookup in a keymap of 200
// bindings, a command run by the interpreter ("BufInsertChar"), the insertion and its undo
// record, with no display update. The peer is the same typing done by direct calls (an undo step
// and BufInsertChar per character), the least the editor can do for a key; the ratio is what the
// input path costs on top of it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "storage/buffer.h"
#include "storage/undo.h"
#include "support.h"
#include "velquill/input.h"
#include "velquill/storage.h"

namespace {

std::string Text() {
  std::string out;
  for (vq::BlockId b = vq::CurState().firstBlock; b != vq::kNoBlock; b = vq::VmDesc(b).next)
    out.append(reinterpret_cast<const char*>(vq::VmBlockData(b)),
               static_cast<size_t>(vq::VmDesc(b).length));
  return out;
}

int kKeys = 200000;

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  if (argc > 2) kKeys = std::atoi(argv[2]);
  setenv("VQTMP", dir.c_str(), 1);
  if (vq::Startup(vq::kStartKeys | vq::kStartMarks) != 0) return 1;
  vq::platform::HeadlessBackend backend(80, 25);
  vq::platform::Start(backend);
  vq::platform::RegisterWindowClass("KeysBench", vq::platform::DefaultProc);
  vq::platform::CreateParams p;
  p.class_name = "KeysBench";
  p.rect = {0, 0, 640, 320};
  vq::platform::SetFocus(vq::platform::CreateWin(p));
  HBUFFER buffer = BufCreate("keys bench", nullptr, 0);
  BufSetCurrentBuffer(buffer);
  BufSetAutoIndent(0);

  // The default keymap and more, up to 200 bindings.
  KmapAssign("<Alt-F12>", "KmapProcessEnd");
  KmapAssign("<Ctrl-Alt-F1>", "MovLeft");
  for (int n = 1; n <= 16; ++n) {
    KmapAssign(("<Ctrl-F" + std::to_string(n) + ">").c_str(), "MovDown");
    KmapAssign(("<Shift-Alt-F" + std::to_string(n) + ">").c_str(), "MovUp");
  }
  const std::string dump = dir + "/keys_bench_keymap.txt";
  std::remove(dump.c_str());
  KmapDump(dump.c_str(), 0);
  int bindings = 0;
  if (FILE* f = std::fopen(dump.c_str(), "r")) {
    for (int c; (c = std::fgetc(f)) != EOF;) bindings += c == '\n';
    std::fclose(f);
  }
  std::remove(dump.c_str());

  // Letters with their characters, a line end after every 72.
  std::string typed;
  for (int i = 0; i < kKeys; ++i) {
    if (i % 73 == 72) {
      backend.PressKey(0x0D);
      typed += '\n';
    } else {
      const char ch = static_cast<char>('a' + i % 26);
      backend.KeyDown(static_cast<uint32_t>(ch - 'a' + 'A'), static_cast<char32_t>(ch));
      backend.KeyUp(static_cast<uint32_t>(ch - 'a' + 'A'));
      typed += ch;
    }
  }
  backend.PressKey(0x47B);
  // Should the end key be lost, the loop stops after a minute of idle (virtual) time.
  backend.SetIdleHook([] {
    if (vq::platform::NowMs() > 60000) vq::platform::PostQuit(0);
  });
  BufClearUndo();
  vq::bench::Stopwatch loop;
  KmapProcessBegin();
  const double ours = loop.seconds();
  const bool same = Text() == typed;

  BufClear();
  BufClearUndo();
  vq::bench::Stopwatch direct;
  for (int i = 0; i < kKeys; ++i) {
    vq::UndoCommandScope step;
    if (i % 73 == 72)
      BufInsertEOL();
    else
      BufInsertChar('a' + i % 26);
  }
  const double peer = direct.seconds();
  const bool peerSame = Text() == typed;

  std::printf("keys: %d keys through messages, keymap (%d bindings), interpreter, insert, undo\n",
              kKeys, bindings);
  std::printf("keys: %.0f ns per key (%.2f million keys/s)%s\n", ours * 1e9 / kKeys,
              kKeys / ours / 1e6, same ? "" : "  (TEXT DIFFERS)");
  std::printf("keys: peer, direct calls: %.0f ns per key; ratio %.2f\n", peer * 1e9 / kKeys,
              ours / peer);
  vq::platform::Stop();
  vq::StartupShutdown();
  return same && peerSame ? 0 : 1;
}
