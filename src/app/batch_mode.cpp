// Batch mode: starts the editor without a screen, opens the files named on the command line in
// buffers (the first one current), runs every -c command and then every line of the script through
// the command interpreter, and exits without saving anything the commands did not save.
//
// What a script can rely on:
//  - the exit status: 0 when every file opened and every command worked, 1 when one failed (an
//    unknown function, a syntax error, a failed save, a library that did not load, an error
//    raised inside a function, a refused change), 2 for a usage error (from the command line);
//  - the first failure ends the run unless --keep-going is given;
//  - with -p, exactly one line on standard output per command that ran: its result, or an empty
//    line for a void result or a failed command;
//  - messages on standard error, each naming where it arose ("script.vq:3: ", "command 2: ").
//
// A command failed when an error reached batch mode's trap, or when the count of failures that
// the editor reports (ErrQFailures) grew while it ran.
#include "app/batch_mode.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <utility>

#include "app/signals.h"
#include "app/startup.h"
#include "app/system.h"
#include "command/interpreter.h"
#include "command/library.h"
#include "ground/errors.h"
#include "storage/buffer.h"
#include "storage/save_journal.h"
#include "storage/seams.h"
#include "storage/undo.h"
#include "velquill/command.h"
#include "velquill/marks.h"
#include "velquill/storage.h"

namespace vq {
namespace {

// Where the work under way comes from, put before every message ("command 2", "script.vq:3");
// empty while the files are opened (their messages name the file themselves).
std::string g_where;
// Reports shown so far, so that a failure that said nothing can be told.
uint64_t g_reports = 0;

void BatchReporter(ReportKind kind, uint16_t, const char* text) {
  ++g_reports;
  const char* level = ErrQReportingFailure() || kind == ReportKind::kFatal ? "error: "
                      : kind == ReportKind::kWarning                       ? "warning: "
                                                                           : "";
  std::fprintf(stderr, "%s%s%s%s\n", g_where.c_str(), g_where.empty() ? "" : ": ", level, text);
  std::fflush(stderr);
}

// With -y, a question is shown on standard error with its answer, and the answer is Yes.
// A message box that says why something failed still counts as a failure.
int AnswerYes(files::Ask kind, const char* caption, const char* text) {
  if (kind == files::Ask::kError) {
    ErrReportFailure(ReportKind::kWarning, caption, text);
    return 1;
  }
  const std::string line =
      std::string(text) + (kind == files::Ask::kYesNo || kind == files::Ask::kYesNoCancel ? " Yes."
                           : kind == files::Ask::kReloadOrKeep ? " Reload."
                                                               : "");
  ErrReportText(ReportKind::kWarning, nullptr, line.c_str());
  return 1;
}

// A command error (class 0x400) that reaches batch mode ends that command.
int ReportCommandError(intptr_t code) {
  ErrReport(static_cast<uint16_t>(code));
  return 1;
}

// A string result on one line: backslashes, line feeds and carriage returns are written as \\, \n
// and \r, so that a result cannot break the one-line-per-command rule.
void PrintText(const char* text) {
  std::string line;
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '\\':
        line += "\\\\";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      default:
        line += *p;
    }
  }
  std::printf("%s\n", line.c_str());
}

void PrintResult(intptr_t result) {
  switch (ArgReturnType()) {
    case ID_VOID:
      std::printf("\n");
      return;
    case ID_STRING:
      PrintText(reinterpret_cast<const char*>(result));
      return;
    case ID_DWORD:
    case ID_WORD:
    case ID_LONG:
    case ID_INT:
    case ID_SHORT:
    case ID_BOOL:
    case ID_ERRCODE:
      std::printf("%d\n", static_cast<int32_t>(result));
      return;
    default:
      std::printf("%lld\n", static_cast<long long>(result));
      return;
  }
}

bool IsBlank(const std::string& command) {
  return command.find_first_not_of(" \t\r") == std::string::npos;
}

// Runs one command string as one undo step, as a key's command is. Returns false when it failed.
bool RunCommand(const std::string& command, bool print) {
  UndoCommandScope step;
  ErrActivation self;
  const uint64_t callsBefore = CmdCallsEnded();
  const uint64_t failuresBefore = ErrQFailures();
  const uint64_t reportsBefore = g_reports;
  intptr_t result = 0;
  const int caught = ErrTry(self, ERR_CLASS_COMMAND, ReportCommandError,
                            [&] { result = LibFunctionExec(command.c_str()); });
  bool failed = caught != 0 || ErrQFailures() != failuresBefore;
  if (!failed && CmdCallsEnded() == callsBefore && !IsBlank(command)) {
    // Nothing ran and nobody said why: a library prefix naming no library, or a text that is not
    // a command string.
    if (!LibReportMissingPrefix(command.c_str())) {
      const std::string text = "Not a command: \"" + command + "\".";
      ErrReportFailure(ReportKind::kMessage, nullptr, text.c_str());
    }
    failed = true;
  }
  if (failed && g_reports == reportsBefore) {
    // A function failed without a word (a save without a file name to write to, say).
    const size_t start = std::min(command.find_first_not_of(" \t"), command.size());
    const std::string name = command.substr(start, command.find_first_of(" \t(=", start) - start);
    const std::string text = name + " failed.";
    ErrReportFailure(ReportKind::kMessage, nullptr, text.c_str());
  }
  if (print) {
    if (failed || CmdCallsEnded() == callsBefore) {
      std::printf("\n");
    } else {
      PrintResult(result);
    }
  }
  std::fflush(stdout);
  return !failed;
}

// A script's commands with their line numbers: blank lines and lines starting with # are skipped.
// The name "-" reads standard input.
bool ReadScript(const std::string& name, std::vector<std::pair<int, std::string>>& lines) {
  std::ifstream file;
  if (name != "-") {
    file.open(name);
    if (!file) return false;
  }
  std::istream& in = name == "-" ? std::cin : file;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    lines.emplace_back(number, line);
  }
  return !in.bad();
}

bool IsDigits(const std::string& s, size_t from) {
  return s.size() > from && s.find_first_not_of("0123456789", from) == std::string::npos;
}

// -g<line> and -x<command> (either case): options of the start-up library, handed to it in place.
bool IsStartupLibraryOption(const std::string& arg) {
  if (arg.size() < 3 || arg[0] != '-') return false;
  const char option = arg[1];
  if (option == 'g' || option == 'G') return IsDigits(arg, 2);
  return option == 'x' || option == 'X';
}

// Opens the files and applies the start-up library's options in command-line order, as the start-up
// library does; used when it is missing or cannot open files.
void OpenArguments(const std::vector<std::string>& arguments) {
  for (const std::string& arg : arguments) {
    if (IsStartupLibraryOption(arg)) {
      if (arg[1] == 'x' || arg[1] == 'X') {
        LibFunctionExec(arg.c_str() + 2);
      } else if (const int line = std::atoi(arg.c_str() + 2); line != 0) {
        MovAbs(line, 0);  // column 0 keeps the column
      }
    } else {
      BufEditFile(arg.c_str());
    }
  }
}

}  // namespace

void PrintUsage(FILE* out) {
  std::fputs(
      "usage: velquill --batch [-p] [--keep-going] [-c COMMAND]... [-f SCRIPT] [[+N] FILE]...\n"
      "       velquill [-m] [[+N] FILE]...\n"
      "       velquill -h | --help | -V | --version\n"
      "       velquill --help-function NAME\n"
      "\n"
      "Without --batch the editor runs in this terminal with each FILE open; when an editor of\n"
      "yours is running already, the files are handed to it and this command ends (-m starts\n"
      "a new editor instead). Alt+F4 or Ctrl+Q quits and asks about modified buffers.\n"
      "\n"
      "Batch mode starts the editor without a screen, opens each FILE in order (the first one is\n"
      "current), runs every -c COMMAND and then every line of SCRIPT (blank lines and lines\n"
      "starting with # are skipped) as command strings, such as \"BufQOffset\" or\n"
      "\"EvalStrAdd count, 3\", and exits without saving anything the commands did not save.\n"
      "Each command is one undo step. Options may come before or after the files; -- ends them.\n"
      "\n"
      "  -p            print one line per command on standard output: a string result as its\n"
      "                text (a backslash, line feed and carriage return in it as \\\\, \\n and\n"
      "                \\r), a number as a number, an empty line for a void result or a failed\n"
      "                command\n"
      "  -c COMMAND    run COMMAND (may be given several times; they run in order)\n"
      "  -f SCRIPT     run each line of SCRIPT after the -c commands (- : standard input)\n"
      "  --keep-going  run the remaining commands after one failed (the status is still 1)\n"
      "  -y            answer Yes to every question (such as whether to overwrite a file that\n"
      "                another program changed); without it the answer is No\n"
      "  +N FILE       open FILE at line N\n"
      "  -gN, -xCMD    handed to the start-up library: go to line N, run CMD (in place)\n"
      "  -m            start a new editor even when one is running\n"
      "  -h, --help    show this text;  -V, --version  show the version\n"
      "  --help-function NAME\n"
      "                show the parameters of the built-in function NAME (any case) and what\n"
      "                it does\n"
      "\n"
      "Messages, warnings (\"warning: \") and errors (\"error: \") go to standard error, each\n"
      "after where it arose: \"SCRIPT:LINE: \" or \"command N: \" (the N-th -c).\n"
      "Exit status: 0 when every file opened and every command worked; 1 when one failed (an\n"
      "unknown function, a syntax error, a failed save, a library that did not load, an error\n"
      "raised by a function, a refused change), which ends the run unless --keep-going is given;\n"
      "2 for a usage error.\n",
      out);
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  BatchOptions& o = line.options;
  bool batch = false;
  bool help = false;
  bool version = false;
  bool functionHelp = false;
  bool optionsEnd = false;
  std::string batchOnly;    // a batch option given without --batch
  std::string pendingLine;  // +N waiting for its file
  auto addFile = [&](const std::string& file) {
    o.files.push_back(file);
    o.startupArguments.push_back(!file.empty() && file[0] == '-' ? "./" + file : file);
    if (!pendingLine.empty()) o.startupArguments.push_back("-g" + pendingLine);
    pendingLine.clear();
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (optionsEnd || arg.empty() || arg == "-" || (arg[0] != '-' && arg[0] != '+')) {
      addFile(arg);
    } else if (arg[0] == '+') {
      if (!IsDigits(arg, 1)) {
        addFile(arg);  // not a line number: a file whose name starts with '+'
      } else if (line.error.empty() && !pendingLine.empty()) {
        line.error = "+" + pendingLine + " needs a FILE after it";
      } else {
        pendingLine = arg.substr(1);
      }
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "-h" || arg == "--help") {
      help = true;
    } else if (arg == "-V" || arg == "--version") {
      version = true;
    } else if (arg == "--help-function" || arg.rfind("--help-function=", 0) == 0) {
      if (arg.size() > 15) {
        line.function = arg.substr(16);
      } else if (i + 1 < arguments.size()) {
        line.function = arguments[++i];
      }
      if (line.function.empty() && line.error.empty())
        line.error = "option --help-function needs a function name";
      functionHelp = true;
    } else if (arg == "--batch") {
      batch = true;
    } else if (arg == "-m" || arg == "-M" || arg == "--new") {
      o.newEditor = true;
    } else if (arg == "-p" || arg == "--keep-going" || arg == "-y") {
      (arg == "-p" ? o.print : arg == "-y" ? o.yes : o.keepGoing) = true;
      if (batchOnly.empty()) batchOnly = arg;
    } else if (arg == "-c" || arg == "-f") {
      if (batchOnly.empty()) batchOnly = arg;
      if (i + 1 >= arguments.size()) {
        if (line.error.empty()) line.error = "option " + arg + " needs an argument";
      } else if (arg == "-c") {
        o.commands.push_back(arguments[++i]);
      } else if (!o.script.empty()) {
        if (line.error.empty()) line.error = "only one -f SCRIPT may be given";
        ++i;
      } else {
        o.script = arguments[++i];
        if (o.script.empty() && line.error.empty()) line.error = "option -f needs a script name";
      }
    } else if (IsStartupLibraryOption(arg)) {
      o.startupArguments.push_back(arg);
    } else if (line.error.empty()) {
      line.error = "unknown option " + arg;
    }
  }
  if (!pendingLine.empty() && line.error.empty()) {
    line.error = "+" + pendingLine + " needs a FILE after it";
  }
  if (!batch && !batchOnly.empty() && line.error.empty()) {
    line.error = "option " + batchOnly + " needs --batch";
  }
  if (help) {
    line.mode = RunMode::kHelp;
  } else if (version) {
    line.mode = RunMode::kVersion;
  } else if (!line.error.empty()) {
    line.mode = RunMode::kUsageError;
  } else if (functionHelp) {
    line.mode = RunMode::kFunctionHelp;
  } else if (batch) {
    line.mode = RunMode::kBatch;
  } else {
    line.mode = o.files.empty() ? RunMode::kNothing : RunMode::kFiles;
  }
  return line;
}

int BatchRun(const BatchOptions& options) {
  std::vector<std::pair<int, std::string>> script;
  if (!options.script.empty() && !ReadScript(options.script, script)) {
    std::fprintf(stderr, "%s: error: %s\n", options.script.c_str(), std::strerror(errno));
    return 1;
  }

  const ErrReporter previous = ErrSetReporter(BatchReporter);
  g_where.clear();
  const uint64_t failuresBefore = ErrQFailures();
  bool failed = false;
  // The start-up library opens the files, as in every run; batch mode opens them itself only
  // when it is missing or cannot open files.
  StartupOptions startup;
  startup.arguments = {"velquill"};
  startup.arguments.insert(startup.arguments.end(), options.startupArguments.begin(),
                           options.startupArguments.end());
  SignalsInstall();
  int caught = Startup(kStartEditor, startup);
  if (caught == 0) {
    SignalsReportRescueFiles();
    SaveJournalCheck();
  }
  if (caught == 0 && options.yes) g_storageSeams.ask = AnswerYes;
  if (caught == 0) {
    ErrActivation self;
    caught = ErrTry(self, ERR_CLASS_FATAL | ERR_CLASS_FILE, ErrFatal, [&] {
      if (!StartupLoadedStartupLibrary() || !LibFunctionExists("BufEditFile")) {
        OpenArguments(options.startupArguments);
      }
      // The first file that opened becomes current.
      for (const std::string& argument : options.startupArguments) {
        if (IsStartupLibraryOption(argument)) continue;
        if (HBUFFER buffer = BufFindBuffer(argument.c_str(), 0, 0)) {
          BufSetCurrentBuffer(buffer);
          break;
        }
      }
      failed = ErrQFailures() != failuresBefore;
      if (failed && !options.keepGoing) return;
      for (size_t i = 0; i < options.commands.size(); ++i) {
        g_where = "command " + std::to_string(i + 1);
        if (!RunCommand(options.commands[i], options.print)) {
          failed = true;
          if (!options.keepGoing) return;
        }
      }
      for (const auto& [number, command] : script) {
        g_where =
            (options.script == "-" ? "<stdin>" : options.script) + ":" + std::to_string(number);
        if (!RunCommand(command, options.print)) {
          failed = true;
          if (!options.keepGoing) return;
        }
      }
    });
  }
  g_where.clear();
  StartupShutdown(caught != 0);
  ErrSetReporter(previous);
  std::fflush(stdout);
  // SysQuit and SysExit end a run with their exit code.
  if (SysQQuitting()) return SysQExitCode();
  return caught != 0 || failed ? 1 : 0;
}

}  // namespace vq
