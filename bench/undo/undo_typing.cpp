// Undoing and redoing typing: 100,000 characters typed one command each (a line end after every
// 72 of them), then every step undone and every step redone. Reports the time per typed
// character with its undo record, per undo step and per redo step, the size of the log, and the
// peak resident memory; checks that undo restores the empty buffer and redo the typed text.
// The peer, in the same run, is the same work in a buffer whose undo flag is off: the same typing
// (one command step each, so only the log's cost differs), then for undo the matching backspaces
// from the end, and for redo the same characters typed again; each figure is printed with its
// ratio to the peer.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "ground/errors.h"
#include "storage/buffer.h"
#include "storage/undo.h"
#include "store/block_store.h"
#include "support.h"

namespace {

std::string Text() {
  std::string out;
  for (vq::BlockId b = vq::CurState().firstBlock; b != vq::kNoBlock; b = vq::VmDesc(b).next) {
    const uint8_t* data = vq::VmBlockData(b);
    out.append(reinterpret_cast<const char*>(data), static_cast<size_t>(vq::VmDesc(b).length));
  }
  return out;
}

// Types the bench's characters at the cursor, one command step each.
void Type(int characters) {
  for (int i = 0; i < characters; ++i) {
    vq::UndoCommandScope step;
    if (i % 73 == 72) {
      BufInsertEOL();
    } else {
      BufInsertChar('a' + i % 26);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  setenv("VQTMP", dir.c_str(), 1);
  if (vq::Startup(vq::kStartBuffers) != 0) return 1;
  HBUFFER buffer = BufCreate("undo bench", nullptr, 0);
  BufSetCurrentBuffer(buffer);
  BufSetAutoIndent(0);
  BufClearUndo();

  constexpr int kCharacters = 100000;
  vq::bench::Stopwatch typing;
  Type(kCharacters);
  const double typed = typing.seconds();
  const std::string text = Text();
  const int logBytes = BufQUndoIndex();

  int undone = 0;
  vq::bench::Stopwatch undo;
  while (BufUndo() == 0) ++undone;
  const double undoSeconds = undo.seconds();
  const bool empty = Text().empty();

  int redone = 0;
  vq::bench::Stopwatch redo;
  while (BufRedo() == 0) ++redone;
  const double redoSeconds = redo.seconds();
  const bool same = Text() == text;

  // The peer: a second buffer without the undo log, the same typing, the characters deleted one
  // backspace each from the end (what undoing them does at least), and typed again (redo).
  HBUFFER plain = BufCreate("undo bench peer", nullptr, 0);
  BufSetCurrentBuffer(plain);
  BufSetAutoIndent(0);
  BufSetSysFlags(BufQSysFlags() & ~static_cast<uint32_t>(BUFFER_UNDO));
  const int peerLogBytes = BufQUndoIndex();  // the flag changes were recorded; nothing after them
  vq::bench::Stopwatch peerTyping;
  Type(kCharacters);
  const double peerTyped = peerTyping.seconds();
  const bool peerSame = Text() == text;
  vq::bench::Stopwatch peerDelete;
  for (int i = 0; i < kCharacters; ++i) {
    vq::UndoCommandScope step;
    BufBackspace(1);
  }
  const double peerDeleteSeconds = peerDelete.seconds();
  const bool peerEmpty = Text().empty();
  vq::bench::Stopwatch peerInsert;
  Type(kCharacters);
  const double peerInsertSeconds = peerInsert.seconds();
  const bool peerRetyped = Text() == text;
  const bool peerSound = peerSame && peerEmpty && peerRetyped && BufQUndoIndex() == peerLogBytes;

  std::printf("undo: %d characters typed, one command each: %.0f ns per character\n", kCharacters,
              typed * 1e9 / kCharacters);
  std::printf(
      "undo: peer, the same typing without the undo log: %.0f ns per character; ratio %.2f\n",
      peerTyped * 1e9 / kCharacters, typed / peerTyped);
  std::printf("undo: log %d bytes (%.1f per character)\n", logBytes,
              static_cast<double>(logBytes) / kCharacters);
  std::printf("undo: %d steps undone: %.0f ns per step%s\n", undone, undoSeconds * 1e9 / undone,
              empty ? "" : "  (TEXT NOT RESTORED)");
  std::printf("undo: peer, one backspace per character without the log: %.0f ns; ratio %.2f\n",
              peerDeleteSeconds * 1e9 / kCharacters,
              (undoSeconds / undone) / (peerDeleteSeconds / kCharacters));
  std::printf("undo: %d steps redone: %.0f ns per step%s\n", redone, redoSeconds * 1e9 / redone,
              same ? "" : "  (TEXT NOT REDONE)");
  std::printf("undo: peer, the characters typed again without the log: %.0f ns; ratio %.2f%s\n",
              peerInsertSeconds * 1e9 / kCharacters,
              (redoSeconds / redone) / (peerInsertSeconds / kCharacters),
              peerSound ? "" : "  (PEER TEXT WRONG)");
  std::printf("undo: peak resident %.1f MiB\n", vq::bench::PeakResidentMiB());
  vq::StartupShutdown();
  return empty && same && peerSound && undone == kCharacters && redone == kCharacters ? 0 : 1;
}
