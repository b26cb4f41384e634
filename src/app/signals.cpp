// Signals that would end the editor: rescue the modified text, then let the signal have its way.
#include "app/signals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "ground/errors.h"
#include "storage/rescue.h"

namespace vq {
namespace {

constexpr int kRescuing[] = {SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
volatile sig_atomic_t g_rescued = 0;
volatile sig_atomic_t g_sayFaults = 0;
alignas(16) char g_alternateStack[64 * 1024];

void OnSignal(int sig) {
  if (!g_rescued) {
    g_rescued = 1;
    RescueModifiedBuffers();
  }
  if (g_sayFaults && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL)) {
    // The terminal is back in its own state by now (its session's handler ran first).
    static const char kText[] = "Access violation, exiting Velquill\n";
    ssize_t ignored = ::write(2, kText, sizeof kText - 1);
    (void)ignored;
  }
  // The signal again, with its default action, once the handler returns (it is blocked until
  // then): the editor ends as the signal would have ended it.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

}  // namespace

void SignalsInstall() {
  ::signal(SIGXFSZ, SIG_IGN);
  RescuePrepare();
  stack_t stack{};
  stack.ss_sp = g_alternateStack;
  stack.ss_size = sizeof g_alternateStack;
  ::sigaltstack(&stack, nullptr);  // a stack overflow still gets its rescue
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sa.sa_flags = SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kRescuing) sigaddset(&sa.sa_mask, sig);
  sigaddset(&sa.sa_mask, SIGINT);
  for (int sig : kRescuing) {
    struct sigaction previous {};
    ::sigaction(sig, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;  // nohup and the like: stays ignored
    ::sigaction(sig, &sa, nullptr);
  }
}

void SignalsSayFaults() {
  g_sayFaults = 1;
}

void SignalsReportRescueFiles() {
  const std::vector<std::string> files = RescueFilesPresent();
  if (files.empty()) return;
  std::string text =
      "Text rescued when an earlier session was ended by a signal is in " + RescueDirectory() + ":";
  for (const std::string& name : files) text += " " + name;
  text += ". Compare it with your files, then delete it.";
  ErrReportText(ReportKind::kWarning, "Rescued text", text.c_str());
}

}  // namespace vq
