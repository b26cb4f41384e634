// The start-up probe: the query batch, the collection of replies and the settling of
// capabilities with environment overrides.
#include "platform/terminal/probe.h"

#include <algorithm>
#include <cstring>

namespace vq::platform::terminal {
namespace {

// An on/off override: 1 on, 0 off, -1 not given (or not understood).
int Switch(const EnvLookup& env, const char* name) {
  const char* v = env(name);
  if (v == nullptr) return -1;
  std::string s(v);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  if (s == "1" || s == "on" || s == "yes" || s == "true") return 1;
  if (s == "0" || s == "off" || s == "no" || s == "false") return 0;
  return -1;
}

bool Contains(const char* text, const char* part) {
  return text != nullptr && std::strstr(text, part) != nullptr;
}

}  // namespace

std::string ProbeQuery() {
  return "\x1b[?u"                               // kitty keyboard flags -> CSI ? flags u
         "\x1b[?2026$p"                          // synchronized output -> CSI ? 2026 ; Ps $ y
         "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[m"  // set a 24-bit colour, ask it back, reset
         "\x1b[>0q"                              // terminal name and version -> DCS > | text ST
         "\x1b[c";                               // the fence: primary device attributes
}

bool Probe::take(const InputEvent& e) {
  if (e.kind != InputEvent::Kind::kReply) return false;
  if (done_) return true;  // late: ignored
  switch (e.reply) {
    case ReplyKind::kPrimaryAttributes:
      replies_.answered = true;
      done_ = true;
      break;
    case ReplyKind::kKeyboardFlags:
      replies_.kittyKeyboard = true;
      replies_.kittyFlags = e.params.empty() ? 0 : e.params[0];
      break;
    case ReplyKind::kModeReport:
      // 1 set, 2 reset, 3 permanently set: the mode exists; 0 unknown, 4 permanently reset.
      if (e.params.size() >= 2 && e.params[0] == 2026)
        replies_.synchronizedOutput = e.params[1] >= 1 && e.params[1] <= 3;
      break;
    case ReplyKind::kStatusString: {
      // The background came back as 48:2:1:2:3 or 48:2::1:2:3 (with ':' or ';').
      std::string t = e.text;
      std::replace(t.begin(), t.end(), ';', ':');
      bool valid = !e.params.empty() && e.params[0] == 1;
      replies_.trueColor = valid && (t.find("48:2:1:2:3") != std::string::npos ||
                                     t.find("48:2::1:2:3") != std::string::npos);
      break;
    }
    case ReplyKind::kTerminalName:
      replies_.name = e.text;
      break;
    default:
      break;
  }
  return true;
}

TerminalCapabilities ResolveCapabilities(const ProbeReplies& replies, const EnvLookup& env) {
  TerminalCapabilities caps;
  caps.name = replies.name;
  caps.kittyKeyboard = replies.kittyKeyboard;
  caps.synchronizedOutput = replies.synchronizedOutput;
  if (int v = Switch(env, "VELQUILL_KITTY_KEYBOARD"); v >= 0) caps.kittyKeyboard = v == 1;
  if (int v = Switch(env, "VELQUILL_SYNC_OUTPUT"); v >= 0) caps.synchronizedOutput = v == 1;
  if (int v = Switch(env, "VELQUILL_ASCII_LINES"); v >= 0) caps.asciiLineDrawing = v == 1;
  for (const char* known : {"kitty", "foot", "WezTerm", "wezterm", "ghostty"})
    if (Contains(replies.name.c_str(), known) || Contains(env("TERM"), known))
      caps.pointerShapes = true;
  if (int v = Switch(env, "VELQUILL_POINTER_SHAPES"); v >= 0) caps.pointerShapes = v == 1;
  const std::string termName = env("TERM") ? env("TERM") : "";
  caps.windowTitle = !termName.empty();
  for (const char* console : {"linux", "dumb", "cons", "vt", "ansi", "sun", "pcansi"})
    if (termName.rfind(console, 0) == 0) caps.windowTitle = false;
  if (int v = Switch(env, "VELQUILL_TITLE"); v >= 0) caps.windowTitle = v == 1;

  const char* colorterm = env("COLORTERM");
  const char* term = env("TERM");
  if (replies.trueColor || Contains(colorterm, "truecolor") || Contains(colorterm, "24bit") ||
      Contains(term, "direct"))
    caps.colors = ColorProfile::kTrueColor;
  else if (Contains(term, "256"))
    caps.colors = ColorProfile::k256;
  else
    caps.colors = ColorProfile::k16;
  if (const char* c = env("VELQUILL_COLORS")) {
    std::string s(c);
    if (s == "truecolor" || s == "24bit") caps.colors = ColorProfile::kTrueColor;
    if (s == "256") caps.colors = ColorProfile::k256;
    if (s == "16") caps.colors = ColorProfile::k16;
  }
  return caps;
}

}  // namespace vq::platform::terminal
