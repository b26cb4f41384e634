// The editor's answer to signals that would end it: modified text is rescued first.
#pragma once

namespace vq {

// Installs the handlers of the running program (not of tests):
// - SIGXFSZ is ignored, so a write past the file-size limit fails with EFBIG and the save says
//   so instead of the editor being killed mid-save;
// - SIGTERM and SIGHUP (unless ignored, as under nohup) and the fatal signals SIGSEGV, SIGBUS,
//   SIGABRT, SIGFPE and SIGILL write every modified buffer to a rescue file, then end the editor
//   the way the signal would have. The other signals stay blocked while the rescue runs, so a
//   second signal cannot cut it short; the files already written stay in any case.
void SignalsInstall();

// From now on a processor fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) also says "Access violation,
// exiting Velquill" on standard error, after the text is rescued and the terminal given back.
void SignalsSayFaults();

// At start: names the rescue files that earlier sessions left, as a warning.
void SignalsReportRescueFiles();

}  // namespace vq
