// Key names in both directions: the names keymaps, dumps and macros are written in, every key of
// the default set and every modifier combination the captured terminals send, names that are not
// keys, and the character a key types.
#include <gtest/gtest.h>

#include <string>

#include "support/started.h"
#include "velquill/input.h"
#include "velquill/util.h"

namespace vq {
namespace {

class KeyNames : public ::testing::Test {
 protected:
  static std::string Name(int code) {
    char* s = KeyCodeToStr(code);
    std::string out = s ? s : "<null>";
    StrFree(s);
    return out;
  }
  test::Started started_{kStartKeys};
};

TEST_F(KeyNames, NamesParseToCodesAndCodesGiveTheirCanonicalName) {
  struct Case {
    const char* name;
    int code;
    const char* canonical;
  };
  const Case cases[] = {
      {"a", 0x41, "a"},
      {"A", 0x241, "<A>"},
      {"<A>", 0x241, "<A>"},
      {"\\a", 0x41, "a"},
      {"1", 0x31, "1"},
      {"<1>", 0x31, "1"},
      {"!", 0x1021, "#4129"},
      {"#4129", 0x1021, "#4129"},
      {"#100", 0x64, "<Keypad-4>"},
      {"<Keypad-5>", 0x65, "<Keypad-5>"},
      {"<keypad-->", 0x6D, "<Keypad-->"},
      {"\\<", 0x103C, "#4156"},
      {"<Ctrl-up>", 0x126, "<Ctrl-Up>"},
      {"<Shift-Ctrl-home>", 0x324, "<Shift-Ctrl-Home>"},
      {"<Ctrl-->", 0x1BD, "<Ctrl-->"},
      {"<Ctrl-\\>>", 0x1BE, "<Ctrl-.>"},
      {"<Alt-!>", 0x631, "<Alt-!>"},
      {"<Enter>", 0x0D, "<Enter>"},
      {"<esc>", 0x1B, "<Esc>"},
      {"<page up>", 0x21, "<Pageup>"},
      {"<pgdn>", 0x22, "<Pagedown>"},
      {"<Shift space>", 0x220, "<Shift-Space>"},
      {"<Mouse_left_click>", 0x807, "<Mouse_left_click>"},
      {"<Ctrl-mouse_mouse_right_up>", 0x906, "<Ctrl-Mouse_mouse_right_up>"},
      {"\x04", 0x144, "<Ctrl-D>"},
      // What the captured terminals send (tmux, xterm, kitty, alacritty).
      {"<Ctrl-A>", 0x141, "<Ctrl-A>"},
      {"<Shift-Ctrl-A>", 0x341, "<Shift-Ctrl-A>"},
      {"<Alt-x>", 0x458, "<Alt-X>"},
      {"<Shift-Alt-X>", 0x658, "<Shift-Alt-X>"},
      {"<Ctrl-Enter>", 0x10D, "<Ctrl-Enter>"},
      {"<Shift-Enter>", 0x20D, "<Shift-Enter>"},
      {"<Ctrl-Tab>", 0x109, "<Ctrl-Tab>"},
      {"<Shift-Ctrl-Tab>", 0x309, "<Shift-Ctrl-Tab>"},
      {"<Backspace>", 0x08, "<Backspace>"},
      {"<Ctrl-Backspace>", 0x108, "<Ctrl-Backspace>"},
      {"<Ctrl-1>", 0x131, "<Ctrl-1>"},
      {"<Shift-Ctrl-1>", 0x331, "<Shift-Ctrl-1>"},
      {"<Shift-Ctrl-Left>", 0x325, "<Shift-Ctrl-Left>"},
      {"<F5>", 0x74, "<F5>"},
      {"<Shift-F5>", 0x274, "<Shift-F5>"},
      {"<Alt-F4>", 0x473, "<Alt-F4>"},
      {"<Shift-Ctrl-Home>", 0x324, "<Shift-Ctrl-Home>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyStrToCode(c.name), c.code);
    EXPECT_EQ(Name(c.code), c.canonical);
    EXPECT_EQ(KeyStrToCode(c.canonical), c.code);
  }
}

TEST_F(KeyNames, EveryNamedKeyWithEveryModifierComesBack) {
  std::vector<int> keys;
  for (int vk = 0; vk < 256; ++vk) keys.push_back(vk);
  const int mods[] = {0, 0x100, 0x200, 0x400, 0x300, 0x500, 0x600, 0x700};
  int named = 0;
  for (int vk : keys) {
    for (int m : mods) {
      const int code = vk | m;
      const std::string name = Name(code);
      if (name == "<null>") continue;
      const bool charKey =
          (vk >= 0x30 && vk <= 0x39) || (vk >= 0xBA && vk <= 0xC0) || (vk >= 0xDB && vk <= 0xDE);
      // A punctuation key alone or with Shift alone names the character it types, which is read
      // back as that character (typing never makes such a key code); Alt with a keypad key has
      // no name that reads back.
      const bool digit = vk >= 0x30 && vk <= 0x39;
      if ((charKey && (m == 0x200 || (m == 0 && !digit))) ||
          (vk >= 0x60 && vk <= 0x6F && (m & 0x400)))
        continue;
      ++named;
      EXPECT_EQ(KeyStrToCode(name.c_str()), code) << name;
    }
  }
  EXPECT_GT(named, 600);
  // The typing keys of the default set: a backslash and each character.
  for (int ch = 1; ch < 128; ++ch) {
    const char text[3] = {'\\', static_cast<char>(ch), 0};
    const int code = KeyStrToCode(text);
    if (code == 0xFFFF) continue;
    EXPECT_EQ(KeyStrToCode(Name(code).c_str()), code) << ch;
  }
}

TEST_F(KeyNames, BadNamesAreRefused) {
  for (const char* bad : {"", "<", "<>", "<Ctrl-bogus>", "<bogus-a>", "<Alt-Keypad-5>",
                          "<Keypad-x>", "<Ctrl-up", "\x1b", "<Ctrl-Shift>"}) {
    EXPECT_EQ(KeyStrToCode(bad), 0xFFFF) << bad;
  }
  EXPECT_EQ(KeyStrToCode(nullptr), 0xFFFF);
  for (int code : {0x800, 0x80D, 0x90, 0x6C, 0x00}) EXPECT_EQ(KeyCodeToStr(code), nullptr) << code;
}

TEST_F(KeyNames, TheCharacterAKeyTypes) {
  const std::pair<int, int> cases[] = {
      {0x41, 'a'}, {0x241, 'A'}, {0x141, 1},  {0x64, '4'},  {0x6A, '*'},
      {0x0D, 13},  {0x20, ' '},  {0xBD, '-'}, {0x2BD, '_'}, {0x1021, '!'},
      {0x807, -1}, {0x2026, -1}, {0x74, -1},  {0x09, 9},    {0x1B, 27},
  };
  for (auto [code, ch] : cases) EXPECT_EQ(KeyToAscii(code), ch) << std::hex << code;
}

}  // namespace
}  // namespace vq
