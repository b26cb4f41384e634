// The replace question on screen through the headless backend: the "Text Replacement" dialog
// answered by its button letters and by Esc, the single-key question on the message line, and
// the search and replace prompts of the by-name calls without arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ground/system_flags.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "search/seams.h"
#include "search/search_engine.h"
#include "search_fixture.h"
#include "velquill/command.h"
#include "velquill/input.h"
#include "velquill/search.h"

namespace vq::test {
namespace {

using Search = SearchFixture;

class OnScreen : public SearchFixture {
 protected:
  OnScreen() {
    platform::Start(backend_);
    platform::RegisterWindowClass("SearchTestWindow", platform::DefaultProc);
    platform::CreateParams p;
    p.class_name = "SearchTestWindow";
    p.rect = {0, 0, 640, 320};
    window_ = platform::CreateWin(p);
    platform::SetFocus(window_);
    // The default question asks on screen while the window system runs.
  }
  ~OnScreen() override { platform::Stop(); }

  Started keys_{kStartKeys};
  platform::HeadlessBackend backend_{80, 25};
  platform::Window window_ = 0;
};

TEST_F(OnScreen, TheDialogAnswersByItsButtons) {
  const struct {
    std::vector<uint32_t> keys;
    const char* expected;
    int result;
    int current;  // the key made current by the last answer
  } cases[] = {
      {{'Y', 'N', 'O'}, "babaa", 2, 'O'},
      {{'N', 'G'}, "abbbb", 4, 'G'},
      {{'Y', platform::kVkEscape}, "baaaa", 0, 0x1B},
      {{platform::kVkEnter, 'N', 'N', 'N', 'N'}, "baaaa", 1, 'N'},  // Enter presses Yes
  };
  for (const auto& c : cases) {
    Lay("aaaaa");
    for (uint32_t k : c.keys) backend_.PressKey(k);
    EXPECT_EQ(SrchTranslate("a", "b", SEARCH_FORWARD | SEARCH_PROMPT, nullptr), c.result);
    EXPECT_EQ(Text(), c.expected);
    EXPECT_EQ(KeyQCurrent() & 0xFF, c.current);
  }
  // While it asks, the dialog shows the pattern.
  bool shown = false;
  backend_.SetIdleHook([&] {
    if (shown) return;
    shown = backend_.FindText("Replace this occurrence of:") && backend_.FindText("needle");
    backend_.PressKey('Y');
  });
  Lay("a needle");
  EXPECT_EQ(SrchTranslate("needle", "pin", SEARCH_FORWARD | SEARCH_PROMPT, nullptr), 1);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Text(), "a pin");
  backend_.SetIdleHook(nullptr);
}

std::vector<std::string> g_messages;

TEST_F(OnScreen, TheMessageLineAsksForOneKey) {
  SetSystemFlags(QSystemFlags() | SYSFLAG_CMND_LINE_PROMPT);
  g_messages.clear();
  g_searchSeams.message = [](int kind, const char* text) {
    g_messages.push_back(std::to_string(kind) + text);
  };
  Lay("aaaaa");
  for (char c : std::string("ynxyr")) backend_.TypeText(std::string(1, c));
  EXPECT_EQ(SrchTranslate("a", "b", SEARCH_FORWARD | SEARCH_PROMPT, nullptr), 2);
  EXPECT_EQ(Text(), "babaa");  // x asked again
  ASSERT_FALSE(g_messages.empty());
  EXPECT_EQ(g_messages[0], "1Change [Yes|No|Global|Once|Return]? ");
}

std::vector<std::string> g_prompts;
std::vector<const char*> g_responses;

TEST_F(Search, ByNameWithoutArgumentsThePromptsAsk) {
  g_prompts.clear();
  g_searchSeams.prompt = [](const char* text, const char* preset, const char* history) -> char* {
    g_prompts.push_back(std::string(text) + "[" + preset + "]" + history);
    if (g_responses.empty()) return nullptr;
    const char* r = g_responses.front();
    g_responses.erase(g_responses.begin());
    return StrNew(r);
  };
  Lay("one two one");
  g_responses = {"two"};
  EXPECT_EQ(LibFunctionExec("SrchFind"), 3);
  EXPECT_EQ(Offset(), 4);
  g_responses = {"one", "1"};
  EXPECT_EQ(LibFunctionExec("SrchSetGlobal 1"), 0);
  At(0);
  EXPECT_EQ(LibFunctionExec("SrchTranslate"), 2);
  EXPECT_EQ(Text(), "1 two 1");
  g_responses = {};  // cancelled: nothing happens
  EXPECT_EQ(LibFunctionExec("SrchTranslate"), 0);
  const std::vector<std::string> expected = {"Search for: []search", "Search for: [two]search",
                                             "Replace with: []replace", "Search for: [one]search"};
  EXPECT_EQ(g_prompts, expected);
}

}  // namespace
}  // namespace vq::test
