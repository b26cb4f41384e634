// The platform tests' fixture: golden-screen checks and message names.
#include "platform_fixture.h"

#include <cstdlib>

namespace vq::platform::test {

// The golden file path is <VQ_TEST_SOURCE_DIR or .>/tests/platform/golden/<name>.txt; for example,
// "mdi_cascade" gives ./tests/platform/golden/mdi_cascade.txt when the variable is unset.
// Rewriting happens only when VQ_UPDATE_GOLDEN is exactly "1". A mismatch adds a non-fatal failure
// carrying the diff, so the test goes on running.
void PlatformTest::ExpectGolden(const std::string& name) {
  const char* root = std::getenv("VQ_TEST_SOURCE_DIR");
  const std::string dir = std::string(root ? root : ".") + "/tests/platform/golden/";
  const char* update = std::getenv("VQ_UPDATE_GOLDEN");
  std::string diff;
  if (!CompareGolden(backend_.screen(), dir + name + ".txt", update && std::string(update) == "1",
                     &diff))
    ADD_FAILURE() << diff;
}

// Numbers the switch does not list fall back to "msg" followed by the decimal value, so a log
// never drops a message it cannot name.
std::string MsgName(uint32_t msg) {
  switch (msg) {
    case kMsgCreate:
      return "create";
    case kMsgDestroy:
      return "destroy";
    case kMsgSize:
      return "size";
    case kMsgMove:
      return "move";
    case kMsgShowWindow:
      return "show";
    case kMsgPaint:
      return "paint";
    case kMsgEraseBackground:
      return "erase";
    case kMsgSetFocus:
      return "setfocus";
    case kMsgKillFocus:
      return "killfocus";
    case kMsgActivate:
      return "activate";
    case kMsgMouseActivate:
      return "mouseactivate";
    case kMsgKeyDown:
      return "keydown";
    case kMsgKeyUp:
      return "keyup";
    case kMsgSysKeyDown:
      return "syskeydown";
    case kMsgSysKeyUp:
      return "syskeyup";
    case kMsgChar:
      return "char";
    case kMsgSysChar:
      return "syschar";
    case kMsgLeftDown:
      return "leftdown";
    case kMsgLeftUp:
      return "leftup";
    case kMsgLeftDouble:
      return "leftdouble";
    case kMsgRightDown:
      return "rightdown";
    case kMsgRightUp:
      return "rightup";
    case kMsgMouseMove:
      return "mousemove";
    case kMsgCommand:
      return "command";
    case kMsgSysCommand:
      return "syscommand";
    case kMsgInitMenu:
      return "initmenu";
    case kMsgInitMenuPopup:
      return "initmenupopup";
    case kMsgMenuSelect:
      return "menuselect";
    case kMsgMenuChar:
      return "menuchar";
    case kMsgClose:
      return "close";
    case kMsgTimer:
      return "timer";
    case kMsgEnterIdle:
      return "enteridle";
    case kMsgMdiActivate:
      return "mdiactivate";
    default:
      return "msg" + std::to_string(msg);
  }
}

}  // namespace vq::platform::test
