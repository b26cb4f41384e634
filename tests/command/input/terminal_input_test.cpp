// The whole input path in a real terminal setting: the terminal backend on a pseudo-terminal,
// keys encoded by libvterm (a terminal emulator) and bytes captured from real terminals going
// in, the default and test bindings running, text coming out in the buffer; and a 1 MiB
// bracketed paste that arrives as one message and becomes one undo step.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "command/input/seams.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/window.h"
#include "storage/buffer.h"
#include "support/pty.h"
#include "support/started.h"
#include "support/test_support.h"
#include "velquill/input.h"
#include "velquill/storage.h"

namespace vq::test {
namespace {

std::atomic<int> g_messages{0};

class TerminalInput : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::terminal::TerminalBackendOptions o;
    o.inFd = o.outFd = pty_.slave();
    o.probe = false;
    o.clipboardTools = false;
    o.session.drainMs = 0;
    o.env = [](const char* name) -> const char* {
      return std::string(name) == "TERM" ? "xterm-256color" : nullptr;
    };
    std::string error;
    backend_ = platform::terminal::TerminalBackend::Open(o, &error);
    ASSERT_TRUE(backend_) << error;
    // The emulator learns the modes the editor asked for (bracketed paste among them).
    vt_ = vterm_new(24, 80);
    vterm_set_utf8(vt_, 1);
    vterm_screen_reset(vterm_obtain_screen(vt_), 1);
    const std::string setup = DrainTerminal(pty_.master(), 50);
    vterm_input_write(vt_, setup.data(), setup.size());

    platform::Start(*backend_);
    platform::RegisterWindowClass("TerminalInputWindow", platform::DefaultProc);
    platform::CreateParams p;
    p.class_name = "TerminalInputWindow";
    p.rect = {0, 0, 640, 320};
    platform::SetFocus(platform::CreateWin(p));
    BufSetCurrentBuffer(BufCreate("terminal", nullptr, 0));
    KmapAssign("<Alt-F12>", "KmapProcessEnd");
    g_messages = 0;
    g_inputSeams.isKeyWindow = [](platform::Window) {
      ++g_messages;
      return true;
    };
  }
  void TearDown() override {
    platform::Stop();
    backend_.reset();
    if (vt_) vterm_free(vt_);
  }

  // What the emulator sends for a key or a character.
  std::string Key(VTermKey key, int mods = VTERM_MOD_NONE) {
    vterm_keyboard_key(vt_, key, static_cast<VTermModifier>(mods));
    return Sent();
  }
  std::string Char(uint32_t ch, int mods = VTERM_MOD_NONE) {
    vterm_keyboard_unichar(vt_, ch, static_cast<VTermModifier>(mods));
    return Sent();
  }
  std::string Text(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
      const unsigned char c = static_cast<unsigned char>(utf8[i]);
      const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      uint32_t ch = n == 1 ? c : c & (0x7F >> n);
      for (int k = 1; k < n; ++k) ch = (ch << 6) | (utf8[i + k] & 0x3F);
      out += Char(ch);
      i += n;
    }
    return out;
  }
  std::string Paste(const std::string& text) {
    vterm_keyboard_start_paste(vt_);
    std::string out = Sent() + text;
    vterm_keyboard_end_paste(vt_);
    return out + Sent();
  }
  std::string Sent() {
    char buf[256];
    std::string out;
    for (size_t n; (n = vterm_output_read(vt_, buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }

  // Types the bytes at the terminal (from a thread, as a terminal would, while the editor reads
  // them) and runs the command loop until the end key, draining what the editor draws.
  void Run(const std::string& bytes) {
    const std::string all =
        bytes + Key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(12)), VTERM_MOD_ALT);
    std::atomic<bool> done{false};
    std::thread writer([&] {
      for (size_t at = 0; at < all.size();) {
        const ssize_t n =
            ::write(pty_.master(), all.data() + at, std::min<size_t>(all.size() - at, 4096));
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
    });
    std::thread drain([&] {
      char buf[4096];
      while (!done) {
        struct pollfd p = {pty_.master(), POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && ::read(pty_.master(), buf, sizeof buf) <= 0) break;
      }
    });
    KmapProcessBegin();
    done = true;
    writer.join();
    drain.join();
  }

  std::string BufferText() {
    std::string out;
    for (BlockId b = CurState().firstBlock; b != kNoBlock; b = VmDesc(b).next)
      out.append(reinterpret_cast<const char*>(VmBlockData(b)),
                 static_cast<size_t>(VmDesc(b).length));
    return out;
  }

  Started started_{kStartKeys | kStartMarks};
  Pty pty_{24, 80};
  VTerm* vt_ = nullptr;
  std::unique_ptr<platform::terminal::TerminalBackend> backend_;
};

TEST_F(TerminalInput, TerminalKeySequencesRunTheirBindings) {
  // Sequences captured from real terminals (xterm with modifyOtherKeys 2, kitty with flags 1).
  KmapAssign("<Ctrl-Enter>", "BufInsertChar 43");
  KmapAssign("<Shift-F5>", "BufInsertChar 62");
  KmapAssign("<Shift-Ctrl-A>", "BufInsertChar 35");
  std::string bytes = Text("h\xc3\xa9llo w\xc3\xb6rld") + Key(VTERM_KEY_BACKSPACE) +
                      Key(VTERM_KEY_ENTER) + Text("xyz") + Char('u', VTERM_MOD_CTRL) +
                      Key(VTERM_KEY_HOME) + Key(VTERM_KEY_DEL) +
                      "\x1b[27;5;13~"  // xterm: Ctrl+Enter
                      "\x1b[15;2~"     // Shift+F5
                      "\x1b[97;6u"     // kitty: Ctrl+Shift+A
                      "\x1b[1;6H";     // Ctrl+Shift+Home: to the first line
  bytes += Key(VTERM_KEY_HOME) + Text("top ");
  Run(bytes);
  EXPECT_EQ(BufferText(), "top h\xc3\xa9llo w\xc3\xb6rl\n+>#y");
}

TEST_F(TerminalInput, AMebibytePasteIsOneMessageAndOneUndoStep) {
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i)
    text += "paste " + std::to_string(i) + "\t<Ctrl-D> \x15 caf\xc3\xa9\n";
  Run(Text("ab") + Paste(text) + Text("c"));
  ASSERT_EQ(BufferText().size(), text.size() + 3);
  EXPECT_EQ(BufferText(), "ab" + text + "c");
  // A message per key (down and up) and one for the paste: not one per pasted character.
  EXPECT_LT(g_messages.load(), 40);
  BufUndo();
  EXPECT_EQ(BufferText(), "ab" + text);
  BufUndo();
  EXPECT_EQ(BufferText(), "ab");
}

}  // namespace
}  // namespace vq::test
