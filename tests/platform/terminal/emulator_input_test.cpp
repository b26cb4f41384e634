// The decoder against a real terminal's encoder: libvterm turns key presses, mouse actions and
// pastes into bytes the way a terminal does, and the decoder must give back the same keys.
#include <gtest/gtest.h>
#include <vterm.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/terminal/input_decoder.h"

namespace vq::platform::terminal {
namespace {

using Kind = InputEvent::Kind;

// VTERM_KEY_FUNCTION yields a plain integer, so the cast is needed before vterm_keyboard_key will
// take it as a VTermKey; Fn(5) is the F5 key.
VTermKey Fn(int n) {
  return static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
}

// Each test drives one 25x80 libvterm instance as the terminal and feeds what it sends into one
// decoder, with a clock that only moves forward.
class EmulatorInputTest : public ::testing::Test {
 protected:
  EmulatorInputTest() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    // The hard reset puts the screen layer in its initial state before any mode sequence is
    // parsed.
    vterm_screen_reset(vterm_obtain_screen(vt_), 1);
    // The modes the editor's session turns on.
    std::string modes = "\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?2004h";
    // The bytes go into the terminal as if the application had printed them. They turn on mouse
    // button and drag reporting, SGR mouse encoding and bracketed paste, so libvterm's replies use
    // the formats the decoder is tested on.
    vterm_input_write(vt_, modes.data(), modes.size());
  }
  ~EmulatorInputTest() override { vterm_free(vt_); }

  // Runs one action, then drains in a single read whatever libvterm would send to the application,
  // up to 4096 bytes. It feeds those bytes at now_ and flushes 1000 later, so a bare ESC comes out
  // as the Escape key instead of staying pending.
  std::vector<InputEvent> typed(const std::function<void(VTerm*)>& action) {
    action(vt_);
    char buf[4096];
    size_t n = vterm_output_read(vt_, buf, sizeof buf);
    std::vector<InputEvent> out;
    decoder_.feed(std::string_view(buf, n), now_, out);
    // Advancing before the flush both lets the Escape timeout pass and keeps the next call's feed
    // time after this flush.
    now_ += 1000;
    decoder_.flush(now_, out);
    return out;
  }

  VTerm* vt_;
  InputDecoder decoder_;
  // Grows by 1000 on every typed call, so feed and flush times never go backwards.
  int64_t now_ = 0;
};

TEST_F(EmulatorInputTest, KeysComeBackWithTheirModifiers) {
  // Each case expects key-down, an optional character event when ch is nonzero, and then key-up
  // for the same vk.
  struct Case {
    const char* name;
    std::function<void(VTerm*)> press;
    uint8_t vk;
    uint16_t mods;
    char32_t ch;  // 0: no character
  };
  // With modifiers the character can change: Ctrl+A gives character 1, and Ctrl+Enter gives '\n'
  // where Enter gives '\r'. Arrows, Delete and function keys give no character.
  const Case cases[] = {
      {"a", [](VTerm* v) { vterm_keyboard_unichar(v, 'a', VTERM_MOD_NONE); }, 0x41, 0, U'a'},
      {"Ctrl+A", [](VTerm* v) { vterm_keyboard_unichar(v, 'a', VTERM_MOD_CTRL); }, 0x41, kModCtrl,
       1},
      {"Alt+x", [](VTerm* v) { vterm_keyboard_unichar(v, 'x', VTERM_MOD_ALT); }, 0x58, kModAlt,
       U'x'},
      {"Ctrl+Up", [](VTerm* v) { vterm_keyboard_key(v, VTERM_KEY_UP, VTERM_MOD_CTRL); }, 0x26,
       kModCtrl, 0},
      {"Shift+Home", [](VTerm* v) { vterm_keyboard_key(v, VTERM_KEY_HOME, VTERM_MOD_SHIFT); }, 0x24,
       kModShift, 0},
      {"Ctrl+Shift+Left",
       [](VTerm* v) {
         vterm_keyboard_key(v, VTERM_KEY_LEFT,
                            static_cast<VTermModifier>(VTERM_MOD_CTRL | VTERM_MOD_SHIFT));
       },
       0x25, kModCtrl | kModShift, 0},
      {"Delete", [](VTerm* v) { vterm_keyboard_key(v, VTERM_KEY_DEL, VTERM_MOD_NONE); }, 0x2E, 0,
       0},
      {"Alt+PageDown", [](VTerm* v) { vterm_keyboard_key(v, VTERM_KEY_PAGEDOWN, VTERM_MOD_ALT); },
       0x22, kModAlt, 0},
      {"F1", [](VTerm* v) { vterm_keyboard_key(v, Fn(1), VTERM_MOD_NONE); }, 0x70, 0, 0},
      {"Shift+F5", [](VTerm* v) { vterm_keyboard_key(v, Fn(5), VTERM_MOD_SHIFT); }, 0x74, kModShift,
       0},
      {"Ctrl+F12", [](VTerm* v) { vterm_keyboard_key(v, Fn(12), VTERM_MOD_CTRL); }, 0x7B, kModCtrl,
       0},
      {"Enter", [](VTerm* v) { vterm_keyboard_key(v, VTERM_KEY_ENTER, VTERM_MOD_NONE); }, 0x0D, 0,
       U'\r'},
      {"Ctrl+Enter", [](VTerm* v) { vterm_keyboard_key(v, VTERM_KEY_ENTER, VTERM_MOD_CTRL); }, 0x0D,
       kModCtrl, U'\n'},
      {"Shift+Tab", [](VTerm* v) { vterm_keyboard_key(v, VTERM_KEY_TAB, VTERM_MOD_SHIFT); }, 0x09,
       kModShift, U'\t'},
      {"Backspace", [](VTerm* v) { vterm_keyboard_key(v, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE); },
       0x08, 0, 0x08},
      {"Escape", [](VTerm* v) { vterm_keyboard_key(v, VTERM_KEY_ESCAPE, VTERM_MOD_NONE); }, 0x1B, 0,
       0x1B},
  };
  for (const Case& c : cases) {
    std::vector<InputEvent> ev = typed(c.press);
    // For example, "a" must give three events and Ctrl+Up only two.
    ASSERT_EQ(ev.size(), c.ch ? 3u : 2u) << c.name;
    EXPECT_EQ(ev[0].kind, Kind::kKeyDown) << c.name;
    EXPECT_EQ(ev[0].vk, c.vk) << c.name;
    EXPECT_EQ(ev[0].mods, c.mods) << c.name;
    if (c.ch) {
      EXPECT_EQ(ev[1].kind, Kind::kChar) << c.name;
      EXPECT_EQ(static_cast<uint32_t>(ev[1].ch), static_cast<uint32_t>(c.ch)) << c.name;
    }
    EXPECT_EQ(ev.back().kind, Kind::kKeyUp) << c.name;
    EXPECT_EQ(ev.back().vk, c.vk) << c.name;
  }
}

TEST_F(EmulatorInputTest, MouseAndPaste) {
  auto ev = typed([](VTerm* v) {
    // The arguments are row then column, so this is cell row 3, column 9. No button is held yet,
    // and drag-mode reporting sends no motion without a button, so this move yields no event.
    vterm_mouse_move(v, 3, 9, VTERM_MOD_NONE);
    vterm_mouse_button(v, 1, true, VTERM_MOD_CTRL);
    vterm_mouse_move(v, 4, 12, VTERM_MOD_NONE);
    vterm_mouse_button(v, 1, false, VTERM_MOD_NONE);
  });
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].action, MouseAction::kPress);
  EXPECT_EQ(ev[0].button, MouseButton::kLeft);
  EXPECT_EQ(ev[0].mods, kModCtrl);
  // Cells map to 8x16 virtual units and the point is the cell's centre: column 9 gives 9*8+4 = 76,
  // row 3 gives 3*16+8 = 56.
  EXPECT_EQ(CellCentre(ev[0].col, ev[0].row), (VirtualPoint{9 * 8 + 4, 3 * 16 + 8}));
  EXPECT_EQ(ev[1].action, MouseAction::kMove);
  EXPECT_EQ(ev[1].col, 12);
  EXPECT_EQ(ev[1].row, 4);
  EXPECT_EQ(ev[2].action, MouseAction::kRelease);

  // The pasted text holds ESC [ A, which is the Up key outside a paste. Bracketed, it must arrive
  // as one paste event with those bytes intact.
  ev = typed([](VTerm* v) {
    vterm_keyboard_start_paste(v);
    for (char32_t c : std::u32string(U"x\x1b[Ay"))
      vterm_keyboard_unichar(v, static_cast<uint32_t>(c), VTERM_MOD_NONE);
    vterm_keyboard_end_paste(v);
  });
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, Kind::kPaste);
  EXPECT_EQ(ev[0].text, "x\x1b[Ay");
}

}  // namespace
}  // namespace vq::platform::terminal
