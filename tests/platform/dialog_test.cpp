// Dialogs and message boxes through the headless backend: a Yes/No/Cancel box answered by key
// and by mouse, the prompt dialogs with their control ids (history in the combo box), focus
// order with Tab, a modeless dialog in an application loop, and a quit during a modal dialog.
#include "platform/dialog.h"

#include "platform_fixture.h"

namespace vq::platform::test {
namespace {

// Passes every message to DefaultProc. The tests use this window only as the owner whose enabled
// state and activation the dialogs change.
intptr_t OwnerProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  return DefaultProc(w, msg, a, b);
}

class DialogTest : public PlatformTest {
 protected:
  DialogTest() {
    RegisterWindowClass("owner", OwnerProc, 0, 0x000080);
    CreateParams p;
    p.class_name = "owner";
    p.title = "Owner";
    p.rect = ScreenRect();
    owner_ = CreateWin(p);
    Pump();
  }
  // Builds a fresh Yes/No/Cancel spec on each call, so a test can alter one field such as
  // default_button or buttons without affecting later calls.
  MessageBoxSpec Question() {
    MessageBoxSpec spec;
    spec.text = "alpha.c has been modified.\n\nSave changes?";
    spec.caption = "Velquill";
    spec.buttons = MessageBoxButtons::kYesNoCancel;
    spec.icon = MessageBoxIcon::kQuestion;
    return spec;
  }
  Window owner_ = 0;
};

TEST_F(DialogTest, YesNoCancelBoxAnsweredByKeys) {
  bool shown = false;
  // The idle hook runs while the box's loop waits for input. The shown flag limits it to the first
  // idle, so the golden screen is compared once and a single 'N' answers No.
  backend_.SetIdleHook([&] {
    if (shown) return;
    shown = true;
    ExpectGolden("messagebox_yes_no_cancel");
    EXPECT_FALSE(IsEnabled(owner_));  // task-modal: the owner is disabled meanwhile
    backend_.PressKey('N');
  });
  EXPECT_EQ(MessageBox(owner_, Question()), kIdNo);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(IsEnabled(owner_));
  EXPECT_EQ(GetActiveWindow(), owner_);
  backend_.SetIdleHook(nullptr);
  // Enter presses the default button, Esc means Cancel, Tab moves to the next button.
  const std::vector<std::pair<std::vector<uint32_t>, int>> cases = {
      {{kVkEnter}, kIdYes},
      {{kVkEscape}, kIdCancel},
      {{kVkTab, kVkEnter}, kIdNo},
      {{kVkRight, kVkRight, kVkEnter}, kIdCancel},
      {{'Y'}, kIdYes},
  };
  // Keys are queued before MessageBox runs, and its loop consumes them in order. Example: Tab then
  // Enter moves the focus from the default Yes to No and presses it, giving kIdNo.
  for (const auto& [keys, want] : cases) {
    for (uint32_t k : keys) backend_.PressKey(k);
    EXPECT_EQ(MessageBox(owner_, Question()), want) << keys.size() << " keys";
  }
  // The default button can be another one; a Yes/No box ignores Esc.
  MessageBoxSpec spec = Question();
  // default_button indexes the buttons, so 1 makes No the default and a bare Enter returns kIdNo.
  spec.default_button = 1;
  backend_.PressKey(kVkEnter);
  EXPECT_EQ(MessageBox(owner_, spec), kIdNo);
  spec.buttons = MessageBoxButtons::kYesNo;
  backend_.PressKey(kVkEscape);
  backend_.PressKey('Y');
  // The beep count is taken before the call. The Yes/No box rejects the queued Escape with exactly
  // one beep and is then answered by 'Y'.
  const int beeps = backend_.beeps();
  EXPECT_EQ(MessageBox(owner_, spec), kIdYes);
  EXPECT_EQ(backend_.beeps(), beeps + 1);
}

TEST_F(DialogTest, MessageBoxAnsweredByMouse) {
  backend_.SetIdleHook([&] {
    int x = 0, y = 0;
    // The hook runs on every idle until the click ends the box. Clicking three cells past the
    // found text's start lands inside the bracketed label.
    if (backend_.FindText("[ Cancel ]", &x, &y)) backend_.ClickCell(x + 3, y);
  });
  EXPECT_EQ(MessageBox(owner_, Question()), kIdCancel);
  // A click on the disabled owner does nothing but beep; the box stays.
  int clicks = 0;
  backend_.SetIdleHook([&] {
    int x = 0, y = 0;
    // The first idle clicks the disabled owner. The box survives that click, so a later idle can
    // find and press Yes, and clicks reaching at least 2 shows both happened.
    if (clicks++ == 0) {
      backend_.ClickCell(1, 1);
    } else if (backend_.FindText("[ Yes ]", &x, &y)) {
      backend_.ClickCell(x + 2, y);
    }
  });
  EXPECT_EQ(MessageBox(owner_, Question()), kIdYes);
  EXPECT_GE(clicks, 2);
}

std::string g_response;
// On init, b carries the history pointer passed to RunDialog, and the entries are added back to
// front so the newest comes first. On OK the procedure stores the combo text, ends the dialog
// itself and returns 1.
intptr_t ComboPromptProc(Window dlg, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg == kMsgInitDialog) {
    SetDialogItemText(dlg, 101, "Search for:");
    auto* history = reinterpret_cast<std::vector<std::string>*>(b);
    const Window combo = GetDialogItem(dlg, 102);
    for (auto it = history->rbegin(); it != history->rend(); ++it)
      Send(combo, kListAddString, 0, reinterpret_cast<intptr_t>(it->c_str()));
    SetDialogItemText(dlg, 102, "default");
    return 0;
  }
  if (msg == kMsgCommand && CommandId(a) == kIdOk) {
    g_response = GetDialogItemText(dlg, 102);
    EndDialog(dlg, kIdOk);
    return 1;
  }
  return 0;
}

TEST_F(DialogTest, ComboPromptOffersTheHistoryNewestFirst) {
  std::vector<std::string> history = {"oldest", "middle", "newest"};
  g_response.clear();
  bool dropped = false;
  // Alt+Down is queued before the dialog starts, so the list is already dropped at the first idle.
  // Two Downs from the default text then reach the second entry, middle.
  backend_.PressKey(kVkDown | KEY_ALT_CODE);
  backend_.SetIdleHook([&] {
    if (dropped) return;
    dropped = true;
    ExpectGolden("combo_prompt_dropped");
    backend_.PressKey(kVkDown);
    backend_.PressKey(kVkDown);
    backend_.PressKey(kVkEnter);  // closes the list
    backend_.PressKey(kVkEnter);  // OK
  });
  EXPECT_EQ(
      RunDialog("DLGCOMBOPROMPT", owner_, ComboPromptProc, reinterpret_cast<intptr_t>(&history)),
      kIdOk);
  EXPECT_EQ(g_response, "middle");
  // Without opening the list, Up and Down walk the history; typing replaces the default.
  backend_.SetIdleHook(nullptr);
  backend_.TypeText("abc");
  backend_.PressKey(kVkEnter);
  EXPECT_EQ(
      RunDialog("DLGCOMBOPROMPT", owner_, ComboPromptProc, reinterpret_cast<intptr_t>(&history)),
      kIdOk);
  EXPECT_EQ(g_response, "abc");
  // Down with the list closed takes the first history entry, which is the newest.
  backend_.PressKey(kVkDown);
  backend_.PressKey(kVkEnter);
  RunDialog("DLGCOMBOPROMPT", owner_, ComboPromptProc, reinterpret_cast<intptr_t>(&history));
  EXPECT_EQ(g_response, "newest");
}

// Returns 0 for every message, so OK and Cancel get the default handling. g_response is written
// only on OK, which leaves it empty for the cancelled cases.
intptr_t EditPromptProc(Window dlg, uint32_t msg, intptr_t a, intptr_t) {
  if (msg == kMsgInitDialog) {
    SetDialogItemText(dlg, 101, "File name:");
    SetDialogItemText(dlg, 103, "x.c");
  }
  if (msg == kMsgCommand && CommandId(a) == kIdOk) g_response = GetDialogItemText(dlg, 103);
  return 0;  // OK and Cancel end the dialog by default
}

TEST_F(DialogTest, EditPromptEditsTabsAndCancels) {
  const struct {
    std::vector<uint32_t> keys;
    std::string text;
    intptr_t result;
    std::string response;
  } cases[] = {
      {{}, "ab", kIdOk, "ab"},         // typing replaces the default
      {{kVkEnd}, "d", kIdOk, "x.cd"},  // End first keeps it
      {{kVkEnd, kVkBackspace}, "h", kIdOk, "x.h"},
      {{kVkHome, kVkDelete}, "", kIdOk, ".c"},
      {{kVkTab, kVkTab}, "", kIdCancel, ""},  // Tab to Cancel, Enter presses it
      {{kVkTab, kVkTab, kVkTab | KEY_SHIFT_CODE}, "", kIdOk, "x.c"},  // back to OK
      {{kVkEscape}, "", kIdCancel, ""},
  };
  for (const auto& c : cases) {
    g_response.clear();
    for (uint32_t k : c.keys) backend_.PressKey(k);
    backend_.TypeText(c.text);
    // Enter is queued unless the last key is Escape, because Escape ends the dialog on its own.
    if (c.keys.empty() || c.keys.back() != kVkEscape) backend_.PressKey(kVkEnter);
    EXPECT_EQ(RunDialog("DLGEDITPROMPT", owner_, EditPromptProc), c.result) << c.response;
    EXPECT_EQ(g_response, c.response);
  }
}

TEST_F(DialogTest, StandardDialogsCarryTheirControlIds) {
  const struct {
    const char* name;
    std::vector<int> ids;
  } cases[] = {
      {"DLGEDITPROMPT", {101, 103, kIdOk, kIdCancel}},
      {"DLGCOMBOPROMPT", {101, 102, kIdOk, kIdCancel}},
      {"DLGREPLACEPROMPT", {101, 102, kIdYes, kIdNo, 5, 6, kIdCancel}},
  };
  // Ids are compared as whole vectors, so the declared order of the controls matters as well as
  // their set.
  for (const auto& c : cases) {
    const DialogTemplate* t = FindDialog(c.name);
    ASSERT_NE(t, nullptr) << c.name;
    std::vector<int> ids;
    for (const ControlTemplate& ct : t->controls) ids.push_back(ct.id);
    EXPECT_EQ(ids, c.ids) << c.name;
  }
  EXPECT_EQ(FindDialog("DLGREPLACEPROMPT")->caption, "Text Replacement");
  std::string error;
  EXPECT_FALSE(RegisterDialogText("DIALOG \"X\" \"x\" 10 5\n BUTTON 1 2 3\nEND\n", &error));
  EXPECT_EQ(error, "line 2: a control needs an id and a quoted text");
  // An unknown template name gives -1 even with a null procedure.
  EXPECT_EQ(RunDialog("NO SUCH DIALOG", owner_, nullptr), -1);
}

std::vector<int> g_commands;
// Records every command id and returns nonzero for commands, so no default handling runs. That is
// why Escape leaves this dialog alive.
intptr_t ReplaceProc(Window, uint32_t msg, intptr_t a, intptr_t) {
  if (msg == kMsgCommand) g_commands.push_back(CommandId(a));
  return msg == kMsgCommand;
}

TEST_F(DialogTest, ModelessDialogRunsInTheApplicationLoop) {
  g_commands.clear();
  const Window dlg = CreateModelessDialog("DLGREPLACEPROMPT", owner_, ReplaceProc);
  ASSERT_NE(dlg, 0u);
  SetDialogItemText(dlg, 102, "pattern");
  // The expected order is 6, 5, 5, kIdNo, kIdCancel. 'G' gives 6, Alt+O gives 5, and Enter on the
  // focused button gives 5 again. Shift+Tab then Space gives No, and Escape gives Cancel.
  backend_.PressKey('G');
  backend_.PressKey('O' | KEY_ALT_CODE);
  backend_.PressKey(kVkEnter);  // the focused button: Once
  backend_.PressKey(kVkTab | KEY_SHIFT_CODE);
  backend_.PressKey(kVkSpace);  // No
  backend_.PressKey(kVkEscape);
  Message m;
  // A hand-written application loop that runs until PeekNext reports nothing more. IsDialogMessage
  // takes the dialog's keys, and everything else is translated and dispatched.
  while (PeekNext(m, true)) {
    if (!IsDialogMessage(dlg, m)) {
      TranslateKeys(m);
      Dispatch(m);
    }
  }
  EXPECT_EQ(g_commands, (std::vector<int>{6, 5, 5, kIdNo, kIdCancel}));
  EXPECT_TRUE(IsWin(dlg));  // the procedure handled Cancel itself
  EXPECT_TRUE(EndDialog(dlg, 0));
  EXPECT_FALSE(IsWin(dlg));
}

TEST_F(DialogTest, QuitDuringAModalDialogCancelsItAndStaysPosted) {
  // A quit posted during the modal loop ends it with Cancel. The quit stays posted with its code
  // 3, and the owner is enabled again.
  backend_.SetIdleHook([&] { PostQuit(3); });
  EXPECT_EQ(RunDialog("DLGEDITPROMPT", owner_, EditPromptProc), kIdCancel);
  int code = 0;
  EXPECT_TRUE(QuitPosted(&code));
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(IsEnabled(owner_));
}

std::vector<std::string> g_list_events;
// For list notifications b is the list window. Each event is logged as its code followed by the
// current selection's text. A double click ends the dialog with 7, which RunDialog returns.
intptr_t ListProc(Window dlg, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg == kMsgInitDialog) {
    for (const char* s : {"alpha", "beta", "gamma", "delta", "epsilon"})
      Send(GetDialogItem(dlg, 104), kListAddString, 0, reinterpret_cast<intptr_t>(s));
    return 0;
  }
  if (msg == kMsgCommand && CommandId(a) == 104) {
    std::string text;
    const Window list = static_cast<Window>(b);
    Send(list, kListGetText, Send(list, kListGetCurSel), reinterpret_cast<intptr_t>(&text));
    g_list_events.push_back(std::to_string(CommandCode(a)) + " " + text);
    if (CommandCode(a) == kNotifyDoubleClick) EndDialog(dlg, 7);
    return 1;
  }
  return 0;
}

TEST_F(DialogTest, ListBoxSelectsByKeysAndMouseAndReportsDoubleClicks) {
  std::string error;
  ASSERT_TRUE(RegisterDialogText(R"(DIALOG "LISTTEST" "Pick" 30 9
  STATIC 101 "&Items:" 2 0 20 1
  LIST 104 "" 2 1 20 3
  BUTTON 1 "OK" 2 5 10 1 DEFAULT
END
)",
                                 &error))
      << error;
  g_list_events.clear();
  backend_.PressKey(kVkDown);  // the list has the focus first: selects alpha
  backend_.PressKey(kVkEnd);   // epsilon, scrolled into view
  backend_.PressKey(kVkUp);    // delta
  bool shown = false;
  backend_.SetIdleHook([&] {
    if (shown) return;
    shown = true;
    int x = 0, y = 0;
    ASSERT_TRUE(backend_.FindText("gamma", &x, &y));
    EXPECT_FALSE(backend_.FindText("alpha"));  // scrolled out of the three rows
    // The mouse over the list shows the arrow, over nothing special too.
    backend_.MouseMove(x * 8 + 4, y * 16 + 8);
    backend_.ClickCell(x, y);
    backend_.ClickCell(x, y);  // a double click ends the dialog
  });
  EXPECT_EQ(RunDialog("LISTTEST", owner_, ListProc), 7);
  // The three key selections report code 2. The first click selects gamma, also code 2, and the
  // second click reports the double click as code 3.
  EXPECT_EQ(g_list_events,
            (std::vector<std::string>{"2 alpha", "2 epsilon", "2 delta", "2 gamma", "3 gamma"}));
  EXPECT_EQ(GetCursorShape(), "arrow");
}

TEST_F(DialogTest, EditFieldsShowTheIBeam) {
  bool moved = false;
  // The first idle moves the mouse into edit field 103 of the active dialog. The next idle sends
  // Escape, and the I-beam shape remains after the dialog closes.
  backend_.SetIdleHook([&] {
    if (moved) {
      backend_.PressKey(kVkEscape);
      return;
    }
    moved = true;
    const Rect r = ScreenRectOf(GetDialogItem(GetActiveWindow(), 103));
    backend_.MouseMove(r.left + 4, r.top + 8);
  });
  RunDialog("DLGEDITPROMPT", owner_, EditPromptProc);
  EXPECT_EQ(GetCursorShape(), "ibeam");
}

TEST_F(DialogTest, ADialogDestroyedFromOutsideEndsItsLoop) {
  // Destroys the dialog titled "Prompt" from outside its loop. RunDialog then returns kIdCancel,
  // re-enables the owner and posts no quit.
  backend_.SetIdleHook([&] {
    for (Window w : GetChildren(0))
      if (GetText(w) == "Prompt") DestroyWin(w);
  });
  EXPECT_EQ(RunDialog("DLGEDITPROMPT", owner_, EditPromptProc), kIdCancel);
  EXPECT_TRUE(IsEnabled(owner_));
  EXPECT_FALSE(QuitPosted());
}

}  // namespace
}  // namespace vq::platform::test
