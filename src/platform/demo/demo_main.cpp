// velquill-demo: shows the platform layer. Without a terminal backend it runs headless: a
// scripted tour (menu walk, tiling, cascading, maximising, a message box and a prompt dialog)
// whose screens are printed to standard output.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/demo/demo_app.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/window.h"

using namespace vq::platform;

namespace {

void PrintScreen(HeadlessBackend& b, const char* title) {
  std::printf("==== %s\n%s", title, b.Text().c_str());
}

}  // namespace

int main() {
  HeadlessBackend backend(80, 25);
  Start(backend);
  demo::CreateDemo();
  demo::PumpDemo();
  PrintScreen(backend, "start");
  // Each step presses keys; when a modal loop (menu, box, dialog) waits for more, the screen is
  // printed and the step's answer keys are pressed.
  struct Step {
    std::vector<uint32_t> keys;
    const char* open_title;  // printed while the modal loop waits (nullptr: none expected)
    std::vector<uint32_t> answer;
    const char* after_title;
  };
  const Step steps[] = {
      {{'W' | KEY_ALT_CODE}, "Window menu (Alt+W)", {kVkEnter}, "tiled (Enter on Tile)"},
      {{'W' | KEY_ALT_CODE, 'V'}, nullptr, {}, "tiled vertically (Alt+W, V)"},
      {{'W' | KEY_ALT_CODE, 'C'}, nullptr, {}, "cascaded (Alt+W, C)"},
      {{kVkF6 | KEY_CTRL_CODE}, nullptr, {}, "next window (Ctrl+F6)"},
      {{'F' | KEY_ALT_CODE, 'M'}, "message box (File, Message box...)", {'N'}, "answered No"},
      {{'F' | KEY_ALT_CODE, 'P', kVkDown | KEY_ALT_CODE},
       "prompt dialog with history (File, Prompt..., Alt+Down)",
       {kVkDown, kVkEnter, kVkEnter},
       "after the prompt"},
  };
  for (const Step& s : steps) {
    for (uint32_t k : s.keys) backend.PressKey(k);
    bool waited = false;
    backend.SetIdleHook([&] {
      if (waited) return;
      waited = true;
      if (s.open_title) PrintScreen(backend, s.open_title);
      for (uint32_t k : s.answer) backend.PressKey(k);
      if (s.answer.empty()) backend.PressKey(kVkEscape);
    });
    demo::PumpDemo();
    backend.SetIdleHook(nullptr);
    PrintScreen(backend, s.after_title);
  }
  backend.PressKey(kVkF4 | KEY_ALT_CODE);
  const int code = demo::RunDemoLoop();
  Stop();
  return code;
}
