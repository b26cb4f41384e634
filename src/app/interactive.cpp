// The interactive editor, from the instance decision to the orderly end:
//
// 1. Unless -m was given, the arguments are offered to a running editor over the hand-off socket;
//    when it takes them all this instance ends with 0.
// 2. The rescue handlers are installed, then the terminal is taken (its session chains its own
//    handlers on top, so a fatal signal first gives the terminal back, then rescues the text).
// 3. The subsystems start in their fixed order with the frame (Startup), the start-up library
//    opening the files; the editor listens for hand-offs, names the rescue files earlier sessions
//    left and offers to open them, and checks for an interrupted save.
// 4. The frame is shown, EVENT_PROCESS_BEGIN is raised, and the command loop runs under the
//    outermost trap (fatal and file errors: ErrFatal) until SysQuit, SysExit or a fatal error
//    raises the exit error 266, which unwinds to here.
// 5. The end: the socket is removed, the subsystems stop (the swap files are deleted), the window
//    system stops and the terminal is given back as it was.
#include "app/interactive.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/frame.h"
#include "app/handoff.h"
#include "app/signals.h"
#include "app/startup.h"
#include "app/system.h"
#include "command/event.h"
#include "ground/errors.h"
#include "platform/dialog.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/window.h"
#include "storage/rescue.h"
#include "storage/save_journal.h"
#include "velquill/command.h"
#include "velquill/constants.h"
#include "velquill/input.h"
#include "velquill/storage.h"
#include "velquill/system.h"

namespace vq {
namespace {

namespace pf = vq::platform;

HandoffServer& Server() {
  static HandoffServer server;
  return server;
}

uint32_t g_handoffReady = 0;

// Hands each waiting message to the frame, as the window system's own messages.
void ServeHandoff() {
  Server().Serve([](bool isCommand, const std::string& text) {
    const pf::Window frame = FrameWindow();
    if (!pf::IsWin(frame)) return false;
    pf::Send(frame, isCommand ? FrameCommandMessage() : FrameEditMessage(), 0,
             reinterpret_cast<intptr_t>(&text));
    return true;
  });
}

// The frame's hook for the socket's "ready" message.
intptr_t ReadyHook(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg == g_handoffReady) {
    ServeHandoff();
    return 0;
  }
  return VQuillSysWndProc(w, msg, a, b);
}

void Listen(pf::Backend& backend) {
  const std::string path = HandoffSocketPath();
  std::string error;
  if (path.empty() || !Server().Listen(path, &error, ::getuid())) return;  // no hand-offs
  g_handoffReady = static_cast<uint32_t>(pf::RegisterMessage("OrvaneVQuillHandoffReady"));
  pf::SetWindowProc(FrameWindow(), ReadyHook);
  // The wait for input wakes up for a connection; the frame serves it as a message, so a file
  // opened for a hand-off opens between commands, never inside one.
  backend.WatchDescriptor(Server().descriptor(),
                          [] { pf::Post(FrameWindow(), g_handoffReady, 0, 0); });
}

int AskYesNoCancelBox(const char* caption, const char* text) {
  pf::MessageBoxSpec spec;
  spec.text = text;
  spec.caption = caption;
  spec.buttons = pf::MessageBoxButtons::kYesNoCancel;
  spec.icon = pf::MessageBoxIcon::kQuestion;
  const int answer = pf::MessageBox(FrameWindow(), spec);
  return answer == pf::kIdYes ? 1 : answer == pf::kIdNo ? 0 : -1;
}

// Names the rescue files earlier sessions left and opens them when the user says so.
void OfferRescueFiles() {
  const std::vector<std::string> files = RescueFilesPresent();
  if (files.empty()) return;
  std::string text = "Text rescued when an earlier session was ended by a signal is in " +
                     RescueDirectory() + ":\n";
  for (const std::string& name : files) text += "  " + name + "\n";
  text += "\nOpen them now?";
  pf::MessageBoxSpec spec;
  spec.text = text;
  spec.caption = "Rescued text";
  spec.buttons = pf::MessageBoxButtons::kYesNo;
  spec.icon = pf::MessageBoxIcon::kWarning;
  if (pf::MessageBox(FrameWindow(), spec) != pf::kIdYes) return;
  for (const std::string& name : files) BufEditFile((RescueDirectory() + "/" + name).c_str());
}

}  // namespace

int RunEditor(const BatchOptions& options) {
  // Started by a foreground program of a running editor, which waits for that program: a
  // hand-off would wait for it in turn.
  const bool insideEditor = std::getenv("VELQUILL_FOREGROUND") != nullptr;
  ::unsetenv("VELQUILL_FOREGROUND");
  if (!options.newEditor && !insideEditor) {
    const HandoffResult sent = HandoffSend(options.startupArguments);
    if (sent == HandoffResult::kDelivered) return 0;
  }
  if (!::isatty(0) || !::isatty(1)) {
    std::fprintf(stderr, "velquill: the editor needs a terminal (use --batch without one)\n");
    return 1;
  }

  SignalsInstall();
  std::string error;
  std::unique_ptr<pf::terminal::TerminalBackend> backend =
      pf::terminal::TerminalBackend::Open({}, &error);
  if (!backend) {
    std::fprintf(stderr, "velquill: %s\n", error.c_str());
    return 1;
  }
  pf::Start(*backend);

  StartupOptions startup;
  startup.arguments = {"velquill"};
  startup.arguments.insert(startup.arguments.end(), options.startupArguments.begin(),
                           options.startupArguments.end());
  g_askYesNoCancel = AskYesNoCancelBox;
  int caught = Startup(kStartEditor | kStartFrame | kStartMessageLine | kStartHistoryFile, startup);
  if (caught == 0 && !pf::IsWin(FrameWindow())) caught = -1;
  if (caught == 0) {
    ErrActivation self;
    caught = ErrTry(self, ERR_CLASS_FATAL | ERR_CLASS_FILE, ErrFatal, [&] {
      Listen(*backend);
      pf::ShowWin(FrameWindow(), pf::kShowMaximized);
      // Keys go to the frame until an editing window takes the focus; its default handling
      // opens the menus (F10, Alt+letter).
      if (!pf::GetFocus()) pf::SetFocus(FrameWindow());
      pf::UpdateNow(FrameWindow());
      SignalsReportRescueFiles();
      OfferRescueFiles();
      SaveJournalCheck();
      EventTrigger(EVENT_PROCESS_BEGIN, 0);
      SignalsSayFaults();
      KmapProcessBegin();
      SysExit(0);
    });
  }
  const bool fatal = ErrQExiting() && !SysQQuitting();
  const int code = SysQQuitting() ? SysQExitCode() : caught != 0 ? 1 : 0;
  Server().Close();
  g_askYesNoCancel = nullptr;
  StartupShutdown(fatal);
  pf::Stop();
  backend->Close();
  return code;
}

}  // namespace vq
