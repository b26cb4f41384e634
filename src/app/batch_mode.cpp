// Batch mode: starts the editor without a screen, opens the files named on the command line in
// buffers (the first one current), runs every -c command and then every line of the script through
// the command interpreter, and exits without saving anything the commands did not save. With -p the
// result of each command goes to standard output, one line per command; messages, warnings and
// errors go to standard error, one per line.
#include "app/batch_mode.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "app/signals.h"
#include "app/startup.h"
#include "command/interpreter.h"
#include "command/library.h"
#include "ground/errors.h"
#include "storage/buffer.h"
#include "storage/save_journal.h"
#include "storage/seams.h"
#include "storage/undo.h"
#include "velquill/command.h"
#include "velquill/storage.h"

namespace vq {
namespace {

void BatchReporter(ReportKind kind, uint16_t, const char* text) {
  const char* prefix = kind == ReportKind::kMessage   ? ""
                       : kind == ReportKind::kWarning ? "warning: "
                                                      : "error: ";
  std::fprintf(stderr, "%s%s\n", prefix, text);
  std::fflush(stderr);
}

// With -y, a question is shown on standard error with its answer, and the answer is Yes.
int AnswerYes(files::Ask kind, const char*, const char* text) {
  const std::string line = std::string(text) + (kind == files::Ask::kYesNo ? " Yes." : "");
  ErrReportText(ReportKind::kWarning, nullptr, line.c_str());
  return 1;
}

// A command error (class 0x400) that reaches batch mode ends that command; the next one runs.
int ReportCommandError(intptr_t code) {
  ErrReportText(ReportKind::kFatal, "Error", ErrMessage(static_cast<uint16_t>(code)));
  return 1;
}

// Opens a file in a buffer as the editor does (a name that names no file yet gives an empty
// buffer for it); null when it cannot be opened (reported).
HBUFFER OpenFile(const std::string& name) {
  return BufEditFile(name.c_str());
}

void PrintResult(intptr_t result) {
  switch (ArgReturnType()) {
    case ID_VOID:
      return;
    case ID_STRING: {
      const char* text = reinterpret_cast<const char*>(result);
      std::printf("%s\n", text ? text : "");
      return;
    }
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

// Runs one command string as one undo step, as a key's command is.
void RunCommand(const std::string& command, bool print) {
  UndoCommandScope step;
  ErrActivation self;
  const uint64_t before = CmdCallsEnded();
  intptr_t result = 0;
  const int caught = ErrTry(self, ERR_CLASS_COMMAND, ReportCommandError,
                            [&] { result = LibFunctionExec(command.c_str()); });
  if (print && caught == 0) {
    if (CmdCallsEnded() == before) {
      std::printf("0\n");  // nothing was called: the command's result is 0
    } else {
      PrintResult(result);
    }
  }
  std::fflush(stdout);
}

bool IsSkipped(const std::string& line) {
  const size_t start = line.find_first_not_of(" \t\r");
  return start == std::string::npos || line[start] == '#';
}

}  // namespace

void PrintUsage(FILE* out) {
  std::fputs(
      "usage: velquill --batch [-p] [-c COMMAND]... [-f SCRIPT] [FILE...]\n"
      "       velquill FILE...      (until the interactive editor exists: what the storage core\n"
      "                             sees of each FILE: size, lines, blocks)\n"
      "       velquill --help | --version\n"
      "\n"
      "Batch mode starts the editor without a screen, opens each FILE in order (the first one is\n"
      "current), runs every -c COMMAND and then every line of SCRIPT (blank lines and lines\n"
      "starting with # are skipped) as command strings, such as \"BufQOffset\" or\n"
      "\"EvalStrAdd count, 3\", and exits without saving anything the commands did not save.\n"
      "Each command is one undo step.\n"
      "\n"
      "  -p          print each command's result on its own line on standard output: a string\n"
      "              result as its text, a void result as nothing, any other as a number\n"
      "  -y          answer Yes to every question (such as whether to overwrite a file that\n"
      "              another program changed); without it the answer is No\n"
      "  -c COMMAND  run COMMAND (may be given several times; they run in order)\n"
      "  -f SCRIPT   run each line of SCRIPT after the -c commands\n"
      "\n"
      "Messages, warnings (\"warning: \") and errors (\"error: \") go to standard error.\n"
      "Exit status: 0 when the commands ran, 1 when a fatal error ended the editor, 2 for a\n"
      "usage error. The interactive editor is not built yet.\n",
      out);
}

bool BatchParseArguments(int argc, char** argv, BatchOptions& options, std::string& error) {
  bool optionsEnd = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
      options.files.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "-p") {
      options.print = true;
    } else if (arg == "-y") {
      options.yes = true;
    } else if (arg == "-c" || arg == "-f") {
      if (i + 1 >= argc) {
        error = "option " + arg + " needs an argument";
        return false;
      }
      if (arg == "-c") {
        options.commands.push_back(argv[++i]);
      } else if (!options.script.empty()) {
        error = "only one -f SCRIPT may be given";
        return false;
      } else {
        options.script = argv[++i];
        if (options.script.empty()) {
          error = "option -f needs a script name";
          return false;
        }
      }
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

int BatchRun(const BatchOptions& options) {
  std::vector<std::string> script;
  if (!options.script.empty()) {
    std::ifstream in(options.script);
    if (!in) {
      std::fprintf(stderr, "error: %s: %s\n", options.script.c_str(), std::strerror(errno));
      return 1;
    }
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!IsSkipped(line)) script.push_back(line);
    }
  }

  const ErrReporter previous = ErrSetReporter(BatchReporter);
  // The start-up library opens the files, as in every run; batch mode opens them itself only
  // when it is missing or cannot open files.
  StartupOptions startup;
  startup.arguments = {"velquill"};
  for (const std::string& file : options.files) {
    startup.arguments.push_back(!file.empty() && file[0] == '-' ? "./" + file : file);
  }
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
      const bool opened = StartupLoadedStartupLibrary() && LibFunctionExists("BufEditFile");
      HBUFFER first = nullptr;
      for (size_t i = 0; i < options.files.size(); ++i) {
        HBUFFER buffer = opened ? BufFindBuffer(startup.arguments[i + 1].c_str(), 0, 0)
                                : OpenFile(options.files[i]);
        if (!first) first = buffer;
      }
      if (first) BufSetCurrentBuffer(first);
      for (const std::string& command : options.commands) RunCommand(command, options.print);
      for (const std::string& command : script) RunCommand(command, options.print);
    });
  }
  StartupShutdown(caught != 0);
  ErrSetReporter(previous);
  std::fflush(stdout);
  return caught != 0 ? 1 : 0;
}

}  // namespace vq
