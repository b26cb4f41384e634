// Start and stop of the message line and the histories, and the seam functions that route the
// lower floors' questions and reports to them.
#include "ui/ui_start.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "command/event.h"
#include "command/input/seams.h"
#include "ground/seams.h"
#include "platform/dialog.h"
#include "platform/os_files.h"
#include "storage/buffer.h"
#include "ui/file_prompt.h"
#include "ui/history.h"
#include "ui/message_line.h"
#include "velquill/constants.h"
#include "velquill/ui.h"

namespace vq::ui {
namespace {

namespace pf = platform;

// The display update that was installed before the status fields joined it.
void (*g_windowsUpdate)() = nullptr;
// The reporter that was installed before; it reports while there is no strip.
ErrReporter g_previousReporter = nullptr;

// The buffer made last, so that an opening that found its buffer already open says nothing.
HBUFFER g_lastCreated = nullptr;

// Stores the buffer passed with the created event. TellNewFile compares an opened buffer against
// it, so reopening a buffer that already existed stays silent.
intptr_t RememberCreated(uint32_t, intptr_t data) {
  g_lastCreated = reinterpret_cast<HBUFFER>(data);
  return 0;
}

// Only a stat failure with ENOENT counts as missing. Any other failure, or success, returns false,
// and then no "New file." message is given.
bool Missing(const std::string& path) {
  struct stat st {};
  return os::Stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

intptr_t TellNewFile(uint32_t, intptr_t data) {
  const auto buffer = reinterpret_cast<HBUFFER>(data);
  // The stored buffer is cleared on every opening, matched or not, so a later opening of an older
  // buffer cannot match a stale pointer.
  const bool made = buffer != nullptr && buffer == g_lastCreated;
  g_lastCreated = nullptr;
  if (!made || !IsOnRing(buffer) || buffer->fileName == nullptr || !*buffer->fileName) return 0;
  const std::string name = buffer->fileName;
  // For "/tmp/x/a.txt" the cut is at 6, and if "/tmp/x" is missing it stays silent. For "/a.txt"
  // (cut 0) or a bare "a.txt" (npos), the directory check is skipped.
  const size_t cut = name.rfind('/');
  if (!Missing(name) || (cut != std::string::npos && cut > 0 && Missing(name.substr(0, cut))))
    return 0;
  MsgMessage("New file.");
  return 0;
}

}  // namespace

void UiTellNewFiles() {
  // Clears any earlier value so that a buffer created before these handlers existed can never
  // match.
  g_lastCreated = nullptr;
  EventRegisterProc(EVENT_BUFFER_CREATED, EVENT_NORMAL, RememberCreated);
  EventRegisterProc(EVENT_NEW_EDITFILE, EVENT_NORMAL, TellNewFile);
}

void UiInit() {
  MsgLineReset();
  HistReset();
}

void UiShutdown() {
  MsgLineReset();
  HistReset();
}

void UiLoadHistory() {
  const std::string path = HistFilePath();
  if (path.empty()) return;
  std::string warning;
  if (!HistLoadFile(path, warning)) ErrReportText(ReportKind::kWarning, "History", warning.c_str());
}

void UiSaveHistory() {
  const std::string path = HistFilePath();
  if (path.empty()) return;
  std::string error;
  if (!HistSaveFile(path, error)) ErrReportText(ReportKind::kWarning, "History", error.c_str());
}

// Null text is dropped. A fatal error goes to a box once the platform has started. Other kinds go
// to the strip if it exists. Everything else falls through to the previous reporter or to standard
// error.
void UiReporter(ReportKind kind, uint16_t code, const char* text) {
  if (text == nullptr) return;
  if (kind == ReportKind::kFatal) {
    if (pf::Started()) {
      MsgNotifyError(text);
      return;
    }
  } else if (MsgLineWindow()) {
    // A failure that carries no error code is shown as the error it is.
    const int shown = code == 0 && ErrQReportingFailure() ? kKindError
                      : kind == ReportKind::kWarning      ? kKindWarning
                                                          : kKindMessage;
    MsgShow(shown, text);
    return;
  }
  // Skips the previous reporter if it is this function, which would otherwise call itself without
  // end.
  if (g_previousReporter != nullptr && g_previousReporter != UiReporter) {
    g_previousReporter(kind, code, text);
    return;
  }
  std::fprintf(stderr, "%s%s\n",
               kind == ReportKind::kMessage   ? ""
               : kind == ReportKind::kWarning ? "warning: "
                                              : "error: ",
               text);
}

int UiAsk(files::Ask kind, const char* caption, const char* text) {
  // Before the window system runs, the storage floor's own fallback answers.
  if (!pf::Started()) return StorageSeams::NoWayToAsk(kind, caption, text);
  pf::MessageBoxSpec spec;
  spec.text = text ? text : "";
  spec.caption = caption ? caption : "Velquill";
  spec.task_modal = true;
  switch (kind) {
    case files::Ask::kYesNo:
      spec.buttons = pf::MessageBoxButtons::kYesNo;
      spec.icon = pf::MessageBoxIcon::kQuestion;
      return pf::MessageBox(pf::GetActiveWindow(), spec) == pf::kIdYes ? 1 : 0;
    case files::Ask::kYesNoCancel: {
      spec.buttons = pf::MessageBoxButtons::kYesNoCancel;
      spec.icon = pf::MessageBoxIcon::kQuestion;
      const int answer = pf::MessageBox(pf::GetActiveWindow(), spec);
      // Any answer other than Yes or No, such as closing the box, counts as cancel.
      return answer == pf::kIdYes ? 1 : (answer == pf::kIdNo ? 0 : files::kAnswerCancel);
    }
    case files::Ask::kReloadOrKeep: {
      // On the message line when the editor shows one: one key, and Esc keeps the text.
      if (MsgLineWindow() != 0) {
        // Any key other than r or R keeps the buffer's text.
        const int key = MsgConfirm(spec.caption.c_str(), "rRkK");
        return key == 'r' || key == 'R' ? files::kAnswerReload : files::kAnswerKeep;
      }
      // In the box form the caller's caption is replaced, and the meaning of the Yes and No
      // buttons is added to the text.
      spec.caption = "Velquill";
      spec.text += "\n\nYes reloads the file; No keeps the buffer's text.";
      spec.buttons = pf::MessageBoxButtons::kYesNo;
      spec.icon = pf::MessageBoxIcon::kWarning;
      return pf::MessageBox(pf::GetActiveWindow(), spec) == pf::kIdYes ? files::kAnswerReload
                                                                       : files::kAnswerKeep;
    }
    case files::Ask::kOk:
      spec.icon = pf::MessageBoxIcon::kWarning;
      pf::MessageBox(pf::GetActiveWindow(), spec);
      return 1;
    case files::Ask::kError:
      ErrNoteFailure();
      spec.icon = pf::MessageBoxIcon::kError;
      pf::MessageBox(pf::GetActiveWindow(), spec);
      return 1;
  }
  // A kind not handled above answers 0.
  return 0;
}

char* UiPrompt(const char* prompt, const char* history) {
  return FilePrompt(prompt, history);
}

void UiUpdateDisplay() {
  // Runs the window update saved at install time first, then the status fields.
  if (g_windowsUpdate) g_windowsUpdate();
  MsgLineUpdateStatus();
}

void UiInstallSeams() {
  // On a second install the seam already holds UiUpdateDisplay. Keeping the saved update then
  // stops UiUpdateDisplay from chaining to itself.
  g_windowsUpdate =
      g_inputSeams.updateDisplay == UiUpdateDisplay ? g_windowsUpdate : g_inputSeams.updateDisplay;
  g_inputSeams.updateDisplay = UiUpdateDisplay;
  g_storageSeams.ask = UiAsk;
  g_storageSeams.prompt = UiPrompt;
  g_groundSeams.pauseOnError = [](int on) { MsgPauseOnError(on); };
  const ErrReporter previous = ErrSetReporter(UiReporter);
  // The same guard for the reporter: only a different reporter is remembered as the fallback.
  if (previous != UiReporter) g_previousReporter = previous;
}

void UiRemoveSeams() {
  // The update, ask and prompt seams are reset only if they still hold these functions, so a later
  // replacement stays in place. The pause-on-error seam is reset unconditionally.
  if (g_inputSeams.updateDisplay == UiUpdateDisplay) {
    g_inputSeams.updateDisplay = g_windowsUpdate ? g_windowsUpdate : InputSeams{}.updateDisplay;
  }
  g_windowsUpdate = nullptr;
  if (g_storageSeams.ask == UiAsk) g_storageSeams.ask = StorageSeams{}.ask;
  if (g_storageSeams.prompt == UiPrompt) g_storageSeams.prompt = StorageSeams{}.prompt;
  g_groundSeams.pauseOnError = GroundSeams{}.pauseOnError;
  // Puts the remembered reporter back. If the one removed was not UiReporter, something installed
  // after it is restored instead.
  const ErrReporter previous = ErrSetReporter(g_previousReporter);
  if (previous != UiReporter) ErrSetReporter(previous);
  g_previousReporter = nullptr;
}

}  // namespace vq::ui
