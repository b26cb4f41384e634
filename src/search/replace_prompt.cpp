// The replace question on screen: one key on the message line when the system flags ask for
// command-line prompts, otherwise the "Text Replacement" dialog with its five buttons. Whichever
// answers, the key of the choice becomes the current key, as if it had been typed.
#include <string>

#include "ground/system_flags.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "search/seams.h"
#include "search/search_engine.h"
#include "velquill/constants.h"
#include "velquill/input.h"

namespace vq::search {

namespace {

// Button ids of the dialog and the keys they stand for.
enum ReplaceButton : int { kOnce = 5, kGlobal = 6 };
constexpr int kEscape = 0x1B;

intptr_t ReplaceDialogProc(platform::Window dialog, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg == platform::kMsgInitDialog) {
    platform::SetDialogItemText(dialog, 102, reinterpret_cast<const char*>(b));
    return 1;
  }
  if (msg == platform::kMsgCommand) {
    const int id = static_cast<int>(a & 0xFFFF);
    if (id == platform::kIdYes || id == platform::kIdNo || id == kOnce || id == kGlobal) {
      platform::EndDialog(dialog, id);
      return 1;
    }
  }
  return 0;  // Cancel ends the dialog by default
}

}  // namespace

int AskReplaceOnScreen(const char* pattern) {
  if (QSystemFlags() & SYSFLAG_CMND_LINE_PROMPT) {
    g_searchSeams.message(1, "Change [Yes|No|Global|Once|Return]? ");
    const int key = KeyGetch() & 0xFF;
    g_searchSeams.message(0, "");
    return key;
  }
  const intptr_t id =
      platform::RunDialog("DLGREPLACEPROMPT", platform::GetActiveWindow(), ReplaceDialogProc,
                          reinterpret_cast<intptr_t>(pattern != nullptr ? pattern : ""));
  int key = kEscape;
  switch (id) {
    case platform::kIdYes:
      key = 'Y';
      break;
    case platform::kIdNo:
      key = 'N';
      break;
    case kOnce:
      key = 'O';
      break;
    case kGlobal:
      key = 'G';
      break;
    default:
      break;
  }
  KeySetCurrent(key);
  return key;
}

int AskReplaceDefault(const char* pattern) {
  if (platform::Started()) return AskReplaceOnScreen(pattern);
  std::string text = "Replace this occurrence of:\n";
  text += pattern != nullptr ? pattern : "";
  return g_storageSeams.ask(files::Ask::kYesNo, "Text Replacement", text.c_str()) ? 'y' : 'n';
}

}  // namespace vq::search
