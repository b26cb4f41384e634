// Terminal input decoder: every line of the captured terminal logs with the events it must give,
// each also split across reads at every byte; the Escape timeout; pastes; mouse; query replies;
// unknown and broken sequences.
#include "platform/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vq::platform::terminal {
namespace {

using Kind = InputEvent::Kind;

std::string Mods(uint16_t m) {
  std::string s;
  if (m & kModCtrl) s += 'C';
  if (m & kModShift) s += 'S';
  if (m & kModAlt) s += 'A';
  return s;
}

std::string Hex(unsigned v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", width, v);
  return buf;
}

// A compact spelling of events: "+CS41" key-down Ctrl+Shift+A, "*41" a repeat, "-41" key-up,
// "'a'" a printable character, "#0D" any other character, "M:press L 3,4 C" a mouse report.
std::string Describe(const std::vector<InputEvent>& events) {
  static const char* kActions[] = {"press",      "release",    "move",       "wheel-up",
                                   "wheel-down", "wheel-left", "wheel-right"};
  static const char* kButtons[] = {"-", "L", "M", "R"};
  std::string out;
  for (const InputEvent& e : events) {
    if (!out.empty()) out += ' ';
    switch (e.kind) {
      case Kind::kKeyDown:
        out += (e.repeat ? "*" : "+") + Mods(e.mods) + Hex(e.vk, 2);
        break;
      case Kind::kKeyUp:
        out += "-" + Mods(e.mods) + Hex(e.vk, 2);
        break;
      case Kind::kChar:
        if (e.ch > 0x20 && e.ch < 0x7F)
          out += std::string("'") + static_cast<char>(e.ch) + "'";
        else
          out += "#" + Hex(e.ch, 2);
        if (e.mods & kModAlt) out += "A";
        break;
      case Kind::kMouse:
        out += std::string("M:") + kActions[static_cast<int>(e.action)] + " " +
               kButtons[static_cast<int>(e.button)] + " " + std::to_string(e.col) + "," +
               std::to_string(e.row);
        if (e.mods) out += " " + Mods(e.mods);
        break;
      case Kind::kPaste:
        out += "paste[" + e.text + "]";
        break;
      case Kind::kFocusIn:
        out += "focus-in";
        break;
      case Kind::kFocusOut:
        out += "focus-out";
        break;
      case Kind::kReply: {
        static const char* kReplies[] = {"DA1",  "DA2",    "kbd", "mode", "status",
                                         "name", "cursor", "osc", "dcs"};
        out += std::string("R:") + kReplies[static_cast<int>(e.reply)] + "(";
        for (size_t i = 0; i < e.params.size(); ++i)
          out += (i ? "," : "") + std::to_string(e.params[i]);
        out += ")";
        if (!e.text.empty()) out += "[" + e.text + "]";
        break;
      }
    }
  }
  return out;
}

// Turns the capture notation ("<1b>[1;6D") into bytes.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<' && i + 3 < text.size() && text[i + 3] == '>') {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> CaptureLines(const std::string& name) {
  const char* root = std::getenv("VQ_TEST_SOURCE_DIR");
  std::string path = std::string(root ? root : ".") + "/tests/platform/terminal/captures/" + name;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the logger ended lines CR LF
    if (!line.empty()) lines.push_back(Unescape(line));
  }
  return lines;
}

// Feeds the pieces at time 0, then lets the Escape timeout pass; the input must be complete
// unless `partial` says it may end inside a sequence or paste.
std::string Decode(const std::vector<std::string>& pieces, int kittyFlags = 0,
                   bool partial = false) {
  InputDecoder d;
  d.setKeyboardFlags(kittyFlags);
  std::vector<InputEvent> out;
  for (const std::string& p : pieces) d.feed(p, 0, out);
  d.flush(1000, out);
  if (!partial) {
    EXPECT_FALSE(d.pending());
  }
  return Describe(out);
}
std::string Decode(const std::string& bytes, int kittyFlags = 0) {
  return Decode(std::vector<std::string>{bytes}, kittyFlags);
}

// Every way of cutting `bytes` into two reads, and one read per byte, must decode like one read.
void ExpectSplitsAgree(const std::string& bytes, int kittyFlags, const std::string& expected) {
  for (size_t cut = 1; cut < bytes.size(); ++cut)
    EXPECT_EQ(Decode({bytes.substr(0, cut), bytes.substr(cut)}, kittyFlags), expected)
        << "cut at " << cut << " of " << testing::PrintToString(bytes);
  std::vector<std::string> single;
  for (char c : bytes) single.emplace_back(1, c);
  EXPECT_EQ(Decode(single, kittyFlags), expected) << testing::PrintToString(bytes);
}

struct CaptureCase {
  const char* file;
  int kittyFlags;
  std::vector<const char*> expected;  // one entry per line of the file
};

// Legacy and modifyOtherKeys key lists share their tail.
const std::vector<const char*> kXtermLegacy = {
    "+41 'a' -41", "+C41 #01 -C41", "+C41 #01 -C41", "#F8",           "#D8",         "+0D #0D -0D",
    "+0D #0D -0D", "+09 #09 -09",   "+S09 #09 -S09", "+C08 #7F -C08", "+31 '1' -31", "+CS25 -CS25",
    "+74 -74",     "+S74 -S74",     "+1B #1B -1B",   "+51 'q' -51"};

const std::vector<CaptureCase> kCaptures = {
    {"xterm-keys-none.log", 0, kXtermLegacy},
    {"xterm-keys-kitty.log", 0, kXtermLegacy},
    {"xterm-keys-mok1.log",
     0,
     {"+41 'a' -41", "+C41 #01 -C41", "+C41 #01 -C41", "#F8", "#D8", "+C0D #0A -C0D",
      "+S0D #0D -S0D", "+C09 -C09", "+S09 #09 -S09", "+C08 #7F -C08", "+C31 -C31", "+CS25 -CS25",
      "+74 -74", "+S74 -S74", "+1B #1B -1B", "+51 'q' -51"}},
    {"xterm-keys-mok2.log",
     0,
     {"+41 'a' -41", "+C41 #01 -C41", "+CS41 #01 -CS41", "+A58 'x'A -A58", "+SA58 'X'A -SA58",
      "+C0D #0A -C0D", "+S0D #0D -S0D", "+C09 -C09", "+CS09 -CS09", "+C08 #7F -C08", "+C31 -C31",
      "+CS25 -CS25", "+74 -74", "+S74 -S74", "+1B #1B -1B", "+51 'q' -51"}},
    {"alacritty-keys-0.log",
     0,
     {"+41 'a' -41", "+C41 #01 -C41", "+C41 #01 -C41", "+A58 'x'A -A58", "+0D #0D -0D",
      "+0D #0D -0D", "+09 #09 -09", "+C08 #7F -C08", "+31 '1' -31", "+CS25 -CS25", "+74 -74",
      "+S74 -S74", "+1B #1B -1B", "+51 'q' -51"}},
    {"kitty-keys-0.log",
     0,
     {"+41 'a' -41", "+C41 #01 -C41", "+CS41 #01 -CS41", "+A58 'x'A -A58", "+0D #0D -0D",
      "+0D #0D -0D", "+09 #09 -09", "+C08 #7F -C08", "+31 '1' -31", "+CS25 -CS25", "+74 -74",
      "+S74 -S74", "+1B #1B -1B", "+51 'q' -51"}},
    {"kitty-keys-1.log",
     1,
     {"+41 'a' -41", "+C41 #01 -C41", "+CS41 #01 -CS41", "+A58 'x'A -A58", "+C0D #0A -C0D",
      "+S0D #0D -S0D", "+C09 -C09", "+C08 #7F -C08", "+C31 -C31", "+CS25 -CS25", "+74 -74",
      "+S74 -S74", "+1B #1B -1B", "+51 'q' -51"}},
    {"kitty-keys-11.log",
     11,
     {"+41 'a'",   "-41",        "+11",  "+C41 #01", "-C11",      "-41",   "+11",   "+C10",
      "+CS41 #01", "-CS10 -C11", "-41",  "+12",      "+A58 'x'A", "-A12",  "-58",   "+11",
      "+C0D #0A",  "-C11",       "-0D",  "+10",      "+S0D #0D",  "-S10",  "-0D",   "+11",
      "+C09",      "-C11",       "-09",  "+11",      "+C08 #7F",  "-C11",  "-08",   "+11",
      "+C31",      "-C11",       "-31",  "+11",      "+C10",      "+CS25", "-CS10", "-C11",
      "-25",       "+74",        "-74",  "+10",      "+S74",      "-S10",  "-74",   "+1B #1B",
      "-1B",       "+10",        "-S10", "+51 'q'"}},
    {"kitty-keys-31.log",
     31,
     {"+41 'a'",   "-41",        "+11",    "+C41 #01", "-C11",      "-41",   "+11",        "+C10",
      "+CS41 #01", "-CS10 -C11", "-41",    "+12",      "+A58 'x'A", "-A12",  "-58",        "+11",
      "+C0D #0A",  "-C11",       "-0D",    "+10",      "+S0D #0D",  "-S10",  "-0D",        "+11",
      "+C09",      "-C11",       "-09",    "+11",      "+C08 #7F",  "-C11",  "-08",        "+11",
      "+C31",      "-C11",       "-31",    "+11",      "+C10",      "+CS25", "-CS10 -C11", "-25",
      "+74",       "-74",        "+10",    "+S74",     "-S10",      "-74",   "+1B #1B",    "-1B",
      "+10",       "-S10",       "+51 'q'"}},
};

TEST(InputDecoderTest, CapturedKeysDecodeToTheirEvents) {
  for (const CaptureCase& c : kCaptures) {
    std::vector<std::string> lines = CaptureLines(c.file);
    ASSERT_EQ(lines.size(), c.expected.size()) << c.file;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(Decode(lines[i], c.kittyFlags), c.expected[i])
          << c.file << " line " << i + 1 << ": " << testing::PrintToString(lines[i]);
      ExpectSplitsAgree(lines[i], c.kittyFlags, c.expected[i]);
    }
  }
}

// tmux 3.3a with modifyOtherKeys asked for: Ctrl+A, Ctrl+Shift+A, Alt+a, Alt+A, Ctrl+Enter,
// Shift+Enter, Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+Shift+Left, Ctrl+Backspace, Esc, Ctrl+1, Shift+F5,
// Ctrl+Shift+Home, in tmux's CSI-u spelling.
TEST(InputDecoderTest, TmuxCsiUKeysDecodeLikeTheOtherSpellings) {
  const std::vector<const char*> expected = {
      "+C41 #01 -C41", "+CS41 #01 -CS41", "+A41 'a'A -A41", "+SA41 'A'A -SA41", "+C0D #0A -C0D",
      "+S0D #0D -S0D", "+C09 -C09",       "+CS09 -CS09",    "+CS25 -CS25",      "+C08 #7F -C08",
      "+1B #1B -1B",   "+C31 -C31",       "+S74 -S74",      "+CS24 -CS24"};
  for (const std::string& line : CaptureLines("keymatrix.out")) {
    std::istringstream in(line);
    std::string option, asked, token;
    in >> option >> asked;
    if (asked != "mok2") continue;
    size_t i = 0;
    while (in >> token) {
      ASSERT_LT(i, expected.size());
      EXPECT_EQ(Decode(Unescape(token)), expected[i]) << token;
      ++i;
    }
    EXPECT_EQ(i, expected.size());
  }
}

TEST(InputDecoderTest, OtherKeySpellings) {
  struct Case {
    const char* bytes;
    int flags;
    const char* expected;
  };
  const Case cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", 0, "+26 -26 +28 -28 +27 -27 +25 -25"},
      {"\x1bOA\x1bOP\x1bOH\x1bOF", 0, "+26 -26 +70 -70 +24 -24 +23 -23"},
      {"\x1b[2~\x1b[3;5~\x1b[5~\x1b[6;2~", 0, "+2D -2D +C2E -C2E +21 -21 +S22 -S22"},
      {"\x1b[1;3P\x1b[24~\x1b[1;5R", 0, "+A70 -A70 +7B -7B +C72 -C72"},
      {"\x1bOp\x1bOk\x1bOM", 0, "+60 '0' -60 +6B '+' -6B +0D #0D -0D"},
      {"A!~", 0, "+S41 'A' -S41 +S31 '!' -S31 +SC0 '~' -SC0"},
      {"\x7f\x1b\x7f\x1b\x01", 0, "+08 #08 -08 +A08 #08A -A08 +CA41 -CA41"},
      {"\x1b[57399u\x1b[57414u\x1b[57417;2u", 1, "+60 '0' -60 +0D #0D -0D +S25 -S25"},
      {"\x1b[97;1:2u\x1b[97;1:3u", 2, "*41 'a' -41"},
      {"\x1b[1089::99;5u", 1, "+C43 #03 -C43"},  // Ctrl+С on a Cyrillic layout: the base-layout key
      {"\x1b[1089u", 1, "#441"},                 // a letter without a PC key: its text only
      {"\x1b[97;2;65u", 9, "+S41 'A' -S41"},     // the kitty text field wins
      {"\xc3\xa9\xe2\x82\xac", 0, "#E9 #20AC"},
      {"\xff\xc3\x41", 0, "#FFFD #FFFD +S41 'A' -S41"},  // invalid UTF-8
      {"\x1b[I\x1b[O", 0, "focus-in focus-out"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes, c.flags), c.expected) << testing::PrintToString(c.bytes);
    ExpectSplitsAgree(c.bytes, c.flags, c.expected);
  }
}

TEST(InputDecoderTest, LoneEscapeWaitsForTheTimeout) {
  InputDecoder d(50);
  std::vector<InputEvent> out;
  // tmux hands over several keys in one read, the last one a bare ESC (measured).
  d.feed("a\x1b[1;6D\x1bx\x1b", 0, out);
  EXPECT_EQ(Describe(out), "+41 'a' -41 +CS25 -CS25 +A58 'x'A -A58");
  ASSERT_TRUE(d.deadline().has_value());
  EXPECT_EQ(*d.deadline(), 50);
  out.clear();
  d.flush(49, out);
  EXPECT_TRUE(out.empty());
  d.flush(50, out);
  EXPECT_EQ(Describe(out), "+1B #1B -1B");
  EXPECT_FALSE(d.deadline().has_value());

  // The rest of the sequence arrives in time: one key.
  out.clear();
  d.feed("\x1b", 100, out);
  d.feed("[15;2~", 140, out);
  EXPECT_EQ(Describe(out), "+S74 -S74");

  // It arrives too late: Escape, then the bytes as typed keys.
  out.clear();
  d.feed("\x1b", 200, out);
  d.feed("[A", 260, out);
  EXPECT_EQ(Describe(out), "+1B #1B -1B +DB '[' -DB +S41 'A' -S41");

  // ESC plus an introducer with nothing after it in time is Alt with that key.
  out.clear();
  d.feed("\x1b[", 300, out);
  EXPECT_TRUE(out.empty());
  d.flush(400, out);
  EXPECT_EQ(Describe(out), "+ADB '['A -ADB");
}

TEST(InputDecoderTest, PasteIsTextNeverKeys) {
  const std::string paste = "x\x1b[200~line\r\x1b[A\x1b\x03\x1b[201\x1b[201~y";
  const std::string expected = "+58 'x' -58 paste[line\r\x1b[A\x1b\x03\x1b[201] +59 'y' -59";
  EXPECT_EQ(Decode(paste), expected);
  ExpectSplitsAgree(paste, 0, expected);

  // No timer ends a paste: it waits for its end bracket however long it takes.
  InputDecoder d;
  std::vector<InputEvent> out;
  d.feed("\x1b[200~abc\x1b", 0, out);
  EXPECT_FALSE(d.deadline().has_value());
  d.flush(10000, out);
  EXPECT_TRUE(out.empty());
  d.feed("[201~", 20000, out);
  EXPECT_EQ(Describe(out), "paste[abc]");
}

TEST(InputDecoderTest, MouseReports) {
  struct Case {
    const char* bytes;
    const char* expected;
  };
  const Case cases[] = {
      // press, drag, release (measured through tmux)
      {"\x1b[<0;10;4M\x1b[<32;12;4M\x1b[<0;12;4m", "M:press L 9,3 M:move L 11,3 M:release L 11,3"},
      {"\x1b[<2;1;1M\x1b[<2;1;1m", "M:press R 0,0 M:release R 0,0"},
      {"\x1b[<64;5;6M\x1b[<65;5;6M\x1b[<81;5;6M",
       "M:wheel-up - 4,5 M:wheel-down - 4,5 "
       "M:wheel-down - 4,5 C"},
      {"\x1b[<20;300;100M", "M:press L 299,99 CS"},  // beyond column 223
      {"\x1b[<35;7;7M", "M:move - 6,6"},             // hover
      // The release was lost outside the window: a motion without the button ends the drag.
      {"\x1b[<0;2;2M\x1b[<32;3;2M\x1b[<35;9;9M",
       "M:press L 1,1 M:move L 2,1 M:release L 8,8 M:move - 8,8"},
      // ... and so does a new press of the same button.
      {"\x1b[<0;2;2M\x1b[<0;5;5M", "M:press L 1,1 M:release L 4,4 M:press L 4,4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.expected) << testing::PrintToString(c.bytes);
    ExpectSplitsAgree(c.bytes, 0, c.expected);
  }
  EXPECT_EQ(CellCentre(0, 0), (VirtualPoint{4, 8}));
  EXPECT_EQ(CellCentre(9, 3), (VirtualPoint{76, 56}));
}

TEST(InputDecoderTest, RepliesAreReportedNeverAsKeys) {
  struct Case {
    const char* bytes;
    const char* expected;
  };
  const Case cases[] = {
      {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", "R:DA1(64,1,2,6,9,15,16,17,18,21,22,28)"},
      {"\x1b[?62;c", "R:DA1(62,-1)"},
      {"\x1b[>1;4000;26c", "R:DA2(1,4000,26)"},
      {"\x1b[?0u", "R:kbd(0)"},
      {"\x1b[?2026;2$y", "R:mode(2026,2)"},
      {"\x1bP1$r0;48:2::1:2:3m\x1b\\", "R:status(1)[0;48:2::1:2:3m]"},
      {"\x1bP>|kitty(0.26.5)\x1b\\", "R:name()[kitty(0.26.5)]"},
      {"\x1b]11;rgb:0000/0000/0000\x1b\\", "R:osc()[11;rgb:0000/0000/0000]"},
      {"\x1b]52;c;aGk=\x07", "R:osc()[52;c;aGk=]"},
      {"\x1bP0+r524742\x1b\\", "R:dcs()[0+r524742]"},
      {"\x1b[12;40R", "R:cursor(12,40)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.expected) << testing::PrintToString(c.bytes);
    ExpectSplitsAgree(c.bytes, 0, c.expected);
  }
}

TEST(InputDecoderTest, UnknownAndBrokenSequencesAreSwallowedWhole) {
  struct Case {
    const char* bytes;
    const char* expected;
  };
  const Case cases[] = {
      {"\x1b[99~a", "+41 'a' -41"},
      {"\x1b[>1;2;3;4q"
       "a",
       "+41 'a' -41"},
      {"\x1b[1;2;3;4;5;6;7;8;9z"
       "a",
       "+41 'a' -41"},
      {"\x1b[?1049h"
       "a",
       "+41 'a' -41"},
      {"\x1b[27;5;57999~a", "+41 'a' -41"},  // modifyOtherKeys with no such key
      {"\x1bOz"
       "a",
       "+41 'a' -41"},                   // unknown SS3 final
      {"\x1b[1;\x01", "+C41 #01 -C41"},  // cut short by a control byte
      {"\x1b]11;rgb\x1b[A", "+26 -26"},  // OSC aborted by a new sequence
      {"\x1b[201~a", "+41 'a' -41"},     // a stray paste end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.expected) << testing::PrintToString(c.bytes);
    ExpectSplitsAgree(c.bytes, 0, c.expected);
  }
}

// Random mixtures of sequence fragments and bytes: the decoder must neither crash nor read out
// of bounds (the sanitizer build checks), and how the bytes are cut into reads must not matter.
TEST(InputDecoderTest, RandomInputDecodesAlikeHoweverItIsCut) {
  const char* fragments[] = {"\x1b", "\x1b[", "\x1bO", "\x1bP",  "\x1b]",    "1;5",   ";",
                             ":",    "~",     "u",     "<0;3;4", "M",        "m",     "\x1b\\",
                             "\x07", "200~",  "201~",  "a",      "\xc3",     "\xa9",  "\r",
                             "\x7f", "?62c",  "$y",    ">|",     "\x1b[27;", "57441", "\x00"};
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    int n = 1 + static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) {
      if (rng() % 4 == 0)
        bytes += static_cast<char>(rng() & 0xFF);
      else
        bytes += fragments[rng() % std::size(fragments)];
    }
    std::string whole = Decode({bytes}, 0, true);
    std::vector<std::string> pieces;
    for (size_t at = 0; at < bytes.size();) {
      size_t len = 1 + rng() % 5;
      pieces.push_back(bytes.substr(at, len));
      at += len;
    }
    EXPECT_EQ(Decode(pieces, 0, true), whole) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace vq::platform::terminal
