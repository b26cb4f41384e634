// Batch mode: starts the editor without a screen, opens the files named on the command line (the
// first one current), runs every -c command and then every line of the script through the
// command interpreter, and exits without saving anything the commands did not save. With -p the
// result of each command goes to standard output, one line per command; messages, warnings and
// errors go to standard error, one per line.
#include "app/batch_mode.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include "app/arguments.h"
#include "app/errors.h"
#include "command/eval.h"
#include "command/event.h"
#include "command/interpreter.h"
#include "command/library.h"
#include "storage/block_store.h"
#include "storage/position.h"
#include "util/path.h"
#include "velquill/command.h"

namespace vq {
namespace {

void BatchReporter(ReportKind kind, uint16_t, const char* text) {
  const char* prefix = kind == ReportKind::kMessage   ? ""
                       : kind == ReportKind::kWarning ? "warning: "
                                                      : "error: ";
  std::fprintf(stderr, "%s%s\n", prefix, text);
  std::fflush(stderr);
}

// A command error (class 0x400) that reaches batch mode ends that command; the next one runs.
int ReportCommandError(intptr_t code) {
  ErrReportText(ReportKind::kFatal, "Error", ErrMessage(static_cast<uint16_t>(code)));
  return 1;
}

// One file opened for the commands to work on.
//
// The buffer registry and file loading take this over: each file is then opened with BufEditFile
// and becomes a real buffer. Until they exist, a file is a chain of blocks read on demand from the
// file itself, and the first one is the current text of the position iterator.
struct OpenText {
  uint8_t slot = kSlotUnused;
  BlockId first = kNoBlock;
  TextPos cursor = 0;
};

bool OpenFile(const std::string& name, OpenText& text) {
  const std::optional<std::string> path = NormalizePath(name);
  FILE* probe = path ? std::fopen(path->c_str(), "rb") : nullptr;
  if (!probe) {
    const std::string why = name + ": " + std::strerror(path ? errno : ENOENT);
    ErrReportText(ReportKind::kWarning, "Warning", why.c_str());
    return false;
  }
  std::fseek(probe, 0, SEEK_END);
  const long size = std::ftell(probe);
  std::fclose(probe);
  text.slot = FileSlotOpen(path->c_str(), kSlotSource);
  if (text.slot == kSlotUnused) return false;
  text.first = VmNewChain(text.slot, size);
  text.cursor = MakeTextPos(text.first, 0);
  return true;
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

// Runs one command string, as one undo step once undo exists.
void RunCommand(const std::string& command, bool print) {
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
      "       velquill --help | --version\n"
      "\n"
      "Batch mode starts the editor without a screen, opens each FILE in order (the first one is\n"
      "current), runs every -c COMMAND and then every line of SCRIPT (blank lines and lines\n"
      "starting with # are skipped) as command strings, such as \"BufQOffset\" or\n"
      "\"EvalStrAdd count, 3\", and exits without saving anything the commands did not save.\n"
      "\n"
      "  -p          print each command's result on its own line on standard output: a string\n"
      "              result as its text, a void result as nothing, any other as a number\n"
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

  ErrTrapInit();
  const ErrReporter previous = ErrSetReporter(BatchReporter);
  std::vector<OpenText> texts(options.files.size());
  TextSource source;
  ErrActivation self;
  const int caught = ErrTry(self, ERR_CLASS_FATAL | ERR_CLASS_FILE, ErrFatal, [&] {
    VmInit();
    VmBuildTempDirList();
    EvalInit();
    EventInit();
    CmdInit();
    LibInit();
    // The start-up library opens the files, as in every run; batch mode opens them itself only
    // when it is missing or cannot open files.
    std::vector<std::string> arguments{"velquill"};
    for (const std::string& file : options.files) {
      arguments.push_back(!file.empty() && file[0] == '-' ? "./" + file : file);
    }
    SysSaveArguments(arguments);
    const bool opened = LibLoadStartup() && LibFunctionExists("BufEditFile");
    bool current = false;
    for (size_t i = 0; i < options.files.size() && !opened; ++i) {
      if (OpenFile(options.files[i], texts[i]) && !current) {
        source.first = &texts[i].first;
        source.cursor = &texts[i].cursor;
        PosSetSource(source);
        current = true;
      }
    }
    for (const std::string& command : options.commands) RunCommand(command, options.print);
    for (const std::string& command : script) RunCommand(command, options.print);
  });

  PosSetSource(TextSource{});
  EventShutdown();
  LibShutdown();
  CmdShutdown();
  EvalShutdown();
  if (caught == 0) {
    for (OpenText& text : texts) {
      if (text.first != kNoBlock) VmFreeChain(text.first);
      if (text.slot != kSlotUnused) FileSlotFree(text.slot);
    }
  }
  VmDeleteSwapFiles();
  ErrSetReporter(previous);
  std::fflush(stdout);
  return caught != 0 ? 1 : 0;
}

}  // namespace vq
