// Start-up probe: the replies that real terminals gave (captured) settle the capabilities they
// have; late replies change nothing and never become keys; environment variables override.
#include "platform/terminal/probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vq::platform::terminal {
namespace {

// Turns "<1b>" notation into the byte 0x1b. A '<' whose '>' is not three places later, within the
// text, is copied as is; for example, "<1b>[c" gives ESC [ c.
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

// Query name -> reply bytes, from a capture ("NAME<spaces>reply", each reply followed by the
// terminal's answer to a device-attributes fence).
std::map<std::string, std::string> QueryReplies(const std::string& file) {
  // VQ_TEST_SOURCE_DIR points at the source tree; without it the captures are looked for relative
  // to the current directory.
  const char* root = std::getenv("VQ_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/tests/platform/terminal/captures/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::map<std::string, std::string> replies;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Columns 0 to 24 hold the query name padded with spaces, and the reply starts at column 25. A
    // line of 25 or fewer characters has no reply and is skipped. A repeated name keeps its last
    // reply.
    if (line.size() <= 25) continue;
    std::string name = line.substr(0, 25);
    name.erase(name.find_last_not_of(' ') + 1);
    replies[name] = Unescape(line.substr(25));
  }
  return replies;
}

// The bytes a terminal sends back for our batch: each reply without its own fence, then the
// fence's answer once.
std::string BatchReply(const std::string& file) {
  // operator[] yields an empty string for a query the capture lacks, so such a query fails the
  // suffix check below.
  auto replies = QueryReplies(file);
  const std::string fence = replies["DA1"];
  EXPECT_FALSE(fence.empty()) << file;
  std::string out;
  // These are the batch's queries in order. Each capture reply ends with the DA1 fence answer,
  // which is cut off here. The fence is appended once at the end, as a terminal answering the
  // whole batch would send it.
  for (const char* q : {"kitty-kbd ?u", "DECRQM 2026", "DECRQSS SGR(truecolor)", "XTVERSION"}) {
    std::string r = replies[q];
    EXPECT_TRUE(r.size() >= fence.size() &&
                r.compare(r.size() - fence.size(), fence.size(), fence) == 0)
        << file << " " << q;
    out += r.substr(0, r.size() - fence.size());
  }
  return out + fence;
}

// Decodes the bytes as one read and flushes at 1000 so nothing stays pending, then offers every
// event to a fresh Probe. Events the probe refuses go to leftover when it is given.
ProbeReplies RunProbe(const std::string& bytes, std::vector<InputEvent>* leftover = nullptr) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.feed(bytes, 0, events);
  decoder.flush(1000, events);
  Probe probe;
  for (const InputEvent& e : events)
    if (!probe.take(e) && leftover) leftover->push_back(e);
  // In these inputs the DA1 answer always arrives, so the probe is expected to be finished
  // afterwards.
  EXPECT_TRUE(probe.done());
  return probe.replies();
}

// The last query, ESC [ c, asks for device attributes. It is the fence whose answer marks the end
// of the replies to everything sent before it.
TEST(ProbeTest, QueryBatchEndsWithTheFence) {
  std::string q = ProbeQuery();
  EXPECT_NE(q.find("\x1b[?u"), std::string::npos);
  EXPECT_NE(q.find("\x1b[?2026$p"), std::string::npos);
  EXPECT_NE(q.find("\x1bP$qm\x1b\\"), std::string::npos);
  EXPECT_NE(q.find("\x1b[>0q"), std::string::npos);
  EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c");
}

TEST(ProbeTest, CapturedTerminalsGiveTheirCapabilities) {
  struct Case {
    const char* file;
    bool kitty;
    bool sync;
    bool trueColor;
    const char* name;
  };
  // alacritty answers only the fence, so every flag is false and there is no name. vterm reports
  // true colour without a name.
  const Case cases[] = {
      {"kitty-queries.log", true, true, true, "kitty(0.26.5)"},
      {"xterm-queries.log", false, false, true, "XTerm(379)"},
      {"alacritty-queries.log", false, false, false, ""},
      {"tmux-queries.out", false, false, false, "tmux 3.3a"},
      {"vterm-queries.out", false, false, true, ""},
  };
  for (const Case& c : cases) {
    std::vector<InputEvent> leftover;
    ProbeReplies r = RunProbe(BatchReply(c.file), &leftover);
    EXPECT_TRUE(r.answered) << c.file;
    EXPECT_EQ(r.kittyKeyboard, c.kitty) << c.file;
    EXPECT_EQ(r.synchronizedOutput, c.sync) << c.file;
    EXPECT_EQ(r.trueColor, c.trueColor) << c.file;
    EXPECT_EQ(r.name, c.name) << c.file;
    // Every reply, including ones that set nothing, must be taken by the probe rather than left
    // over as input.
    EXPECT_TRUE(leftover.empty()) << c.file << ": a reply decoded as input";
  }
}

TEST(ProbeTest, LateRepliesChangeNothingAndAreNeverKeys) {
  // The fence came first (or the time ran out); the kitty and sync replies straggle in.
  std::vector<InputEvent> leftover;
  // The DA1 answer comes first and ends the probe. The kitty flags, mode 2026 and name replies
  // after it are still taken, but they are ignored.
  ProbeReplies r = RunProbe("\x1b[?62;c\x1b[?31u\x1b[?2026;2$y\x1bP>|kitty\x1b\\", &leftover);
  EXPECT_FALSE(r.kittyKeyboard);
  EXPECT_FALSE(r.synchronizedOutput);
  EXPECT_EQ(r.name, "");
  EXPECT_TRUE(leftover.empty());

  // finish() ends the probe with no replies, as a timeout would. A later reply is still taken, yet
  // answered and kittyKeyboard stay false.
  Probe timedOut;
  timedOut.finish();
  InputEvent flags;
  flags.kind = InputEvent::Kind::kReply;
  flags.reply = ReplyKind::kKeyboardFlags;
  flags.params = {1};
  EXPECT_TRUE(timedOut.take(flags));
  EXPECT_FALSE(timedOut.replies().kittyKeyboard);
  EXPECT_FALSE(timedOut.replies().answered);
}

// ResolveCapabilities merges probe replies with environment lookups. TERM ending in 256color gives
// 256 colours, and COLORTERM truecolor or 24bit gives true colour. VELQUILL_ variables override in
// both directions, and an unrecognised value such as "maybe" keeps the probed result.
TEST(ProbeTest, EnvironmentForcesCapabilities) {
  ProbeReplies none;
  ProbeReplies all;
  all.answered = all.kittyKeyboard = all.synchronizedOutput = all.trueColor = true;
  struct Case {
    const ProbeReplies* replies;
    std::map<std::string, std::string> env;
    bool kitty;
    bool sync;
    ColorProfile colors;
    bool ascii;
  };
  const Case cases[] = {
      {&none, {}, false, false, ColorProfile::k16, false},
      {&all, {}, true, true, ColorProfile::kTrueColor, false},
      {&none, {{"TERM", "xterm-256color"}}, false, false, ColorProfile::k256, false},
      {&none,
       {{"TERM", "tmux-256color"}, {"COLORTERM", "truecolor"}},
       false,
       false,
       ColorProfile::kTrueColor,
       false},
      {&none, {{"COLORTERM", "24bit"}}, false, false, ColorProfile::kTrueColor, false},
      {&all,
       {{"VELQUILL_KITTY_KEYBOARD", "0"},
        {"VELQUILL_SYNC_OUTPUT", "off"},
        {"VELQUILL_COLORS", "16"}},
       false,
       false,
       ColorProfile::k16,
       false},
      {&none,
       {{"VELQUILL_KITTY_KEYBOARD", "1"},
        {"VELQUILL_SYNC_OUTPUT", "on"},
        {"VELQUILL_COLORS", "256"},
        {"VELQUILL_ASCII_LINES", "1"}},
       true,
       true,
       ColorProfile::k256,
       true},
      {&all, {{"VELQUILL_KITTY_KEYBOARD", "maybe"}}, true, true, ColorProfile::kTrueColor, false},
  };
  for (const Case& c : cases) {
    // Acts like getenv: nullptr for a variable the case does not set.
    auto env = [&c](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    TerminalCapabilities caps = ResolveCapabilities(*c.replies, env);
    EXPECT_EQ(caps.kittyKeyboard, c.kitty);
    EXPECT_EQ(caps.synchronizedOutput, c.sync);
    EXPECT_EQ(caps.colors, c.colors);
    EXPECT_EQ(caps.asciiLineDrawing, c.ascii);
  }
}

// The window title is set everywhere but on consoles and dumb terminals, unless told.
TEST(ProbeTest, WindowTitlesExceptOnConsoles) {
  // With no TERM there is no title, as on consoles. VELQUILL_TITLE overrides in either direction.
  const std::pair<std::map<std::string, std::string>, bool> cases[] = {
      {{{"TERM", "xterm-256color"}}, true},
      {{{"TERM", "tmux-256color"}}, true},
      {{{"TERM", "linux"}}, false},
      {{{"TERM", "dumb"}}, false},
      {{}, false},
      {{{"TERM", "linux"}, {"VELQUILL_TITLE", "1"}}, true},
      {{{"TERM", "foot"}, {"VELQUILL_TITLE", "0"}}, false},
  };
  for (const auto& [vars, titles] : cases) {
    auto env = [&vars](const char* name) -> const char* {
      auto it = vars.find(name);
      return it == vars.end() ? nullptr : it->second.c_str();
    };
    // Default replies mean nothing was answered, so only the environment decides.
    EXPECT_EQ(ResolveCapabilities(ProbeReplies{}, env).windowTitle, titles)
        << (vars.count("TERM") ? vars.at("TERM") : "(no TERM)");
  }
}

}  // namespace
}  // namespace vq::platform::terminal

namespace vq::platform::terminal {
namespace {

// The mouse pointer's shape is set only where the terminal is known to take OSC 22.
TEST(ProbeTest, PointerShapesOnlyForTerminalsThatTakeThem) {
  // name is the terminal name a probe would report. The kitty and foot names turn shapes on, and
  // so does TERM xterm-kitty with no name. VELQUILL_POINTER_SHAPES overrides either way.
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    bool shapes;
  };
  const Case cases[] = {
      {"", {}, false},
      {"XTerm(388)", {{"TERM", "xterm-256color"}}, false},
      {"kitty(0.31.0)", {}, true},
      {"foot(1.16.2)", {}, true},
      {"", {{"TERM", "xterm-kitty"}}, true},
      {"WezTerm 20240203", {{"VELQUILL_POINTER_SHAPES", "0"}}, false},
      {"tmux 3.3a", {{"VELQUILL_POINTER_SHAPES", "1"}}, true},
  };
  for (const Case& c : cases) {
    ProbeReplies replies;
    // Only the name is set; every other reply field keeps its default.
    replies.name = c.name;
    auto env = [&c](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(ResolveCapabilities(replies, env).pointerShapes, c.shapes) << c.name;
  }
}

}  // namespace
}  // namespace vq::platform::terminal
