// velquill-demo: shows the platform layer. In a terminal it runs interactively on the terminal
// backend until File > Exit, Alt+F4 or the end of the terminal. With --headless, or when standard
// input or output is not a terminal, it runs a scripted tour (menu walk, tiling, cascading,
// maximising, a message box and a prompt dialog) on the headless backend and prints its screens.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/demo/demo_app.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/window.h"

using namespace vq::platform;

namespace {

void PrintScreen(HeadlessBackend& b, const char* title) {
  std::printf("==== %s\n%s", title, b.Text().c_str());
}

int RunInTerminal() {
  std::string error;
  auto backend = terminal::TerminalBackend::Open({}, &error);
  if (!backend) {
    std::fprintf(stderr, "velquill-demo: %s\n", error.c_str());
    return 1;
  }
  Start(*backend);
  demo::CreateDemo();
  const int code = demo::RunDemoLoop();
  Stop();
  backend->Close();
  return code;
}

int RunHeadlessTour();

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else {
      std::fprintf(stderr, "usage: velquill-demo [--headless]\n");
      return 2;
    }
  }
  if (!headless && ::isatty(0) && ::isatty(1)) return RunInTerminal();
  return RunHeadlessTour();
}

namespace {

int RunHeadlessTour() {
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

}  // namespace
