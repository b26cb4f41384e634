// The window system: windows with handles, classes and procedures, a message queue with send and
// post, timers, focus, activation and mouse capture, invalidation and painting into the cell
// surface, the caret, scroll bars, keyboard state and metrics. Everything runs on the one
// user-interface thread. Geometry is in virtual pixels (a cell is 8 x 16); a window's rectangle is
// kept in its parent's client coordinates (the screen's for top-level windows).
//
// The system is process-wide: Start() with a backend begins a session, Stop() destroys every
// window and forgets all state, so each test starts from a clean system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/keys.h"

namespace vq::platform {

// A window handle; 0 is none. Handles are never reused within a session, so a stale handle is
// simply invalid.
using Window = uint32_t;

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool operator==(const Rect&) const = default;
};
Rect Intersect(const Rect& a, const Rect& b);
Rect Union(const Rect& a, const Rect& b);

// Messages. Parameters a and b are described per message; points are packed with PackPoint.
enum Msg : uint32_t {
  kMsgNull = 0,
  kMsgCreate,           // b: the CreateParams pointer; return -1 to refuse creation
  kMsgDestroy,          // the window is being destroyed (children still exist)
  kMsgSize,             // a: SizeKind; b: PackPoint(client width, client height)
  kMsgMove,             // b: PackPoint(left, top) of the client area in parent client coordinates
  kMsgShowWindow,       // a: 1 shown, 0 hidden
  kMsgPaint,            // paint the invalid area (BeginPaint / EndPaint)
  kMsgEraseBackground,  // a: Painter*; return non-zero when erased
  kMsgSetFocus,         // a: the window that lost the focus
  kMsgKillFocus,        // a: the window that receives the focus
  kMsgActivate,         // a: ActivateKind; b: the other window
  kMsgMouseActivate,    // a: top-level window being activated; b: hit code; returns MouseActivate
  kMsgKeyDown,          // a: virtual key; b: key data (KeyRepeat, KeyIsExtended, KeyChar)
  kMsgKeyUp,
  kMsgSysKeyDown,  // keys with Alt held, and F10
  kMsgSysKeyUp,
  kMsgChar,      // a: the character; b: key data
  kMsgSysChar,   // a character typed with Alt held
  kMsgLeftDown,  // mouse buttons: a: MouseFlags; b: PackPoint (client coordinates)
  kMsgLeftUp,
  kMsgLeftDouble,
  kMsgRightDown,
  kMsgRightUp,
  kMsgRightDouble,
  kMsgMiddleDown,
  kMsgMiddleUp,
  kMsgMiddleDouble,
  kMsgMouseMove,      // a: MouseFlags; b: PackPoint
  kMsgMouseWheel,     // a: notches (positive away from the user); b: PackPoint (screen)
  kMsgHitTest,        // b: PackPoint (screen); returns a HitCode
  kMsgNcLeftDown,     // a non-client button press: a: HitCode; b: PackPoint (screen)
  kMsgNcLeftDouble,   // a: HitCode; b: PackPoint (screen)
  kMsgSetCursor,      // a: HitCode; return non-zero when the handler set the mouse cursor
  kMsgCommand,        // a: LOW 16 bits id, HIGH 16 bits notification code; b: control window
  kMsgSysCommand,     // a: SysCommand
  kMsgInitMenu,       // a: menu bar handle; sent before menu mode starts
  kMsgInitMenuPopup,  // a: popup handle; b: PackPoint(position on its parent, 1 if system menu)
  kMsgMenuSelect,     // a: PackCommand(item id, or position of a popup item without one; item
                      // flags); b: the menu holding it (0 when the menu closed)
  kMsgMenuChar,       // a: character; b: menu handle; returns MenuCharResult
  kMsgClose,          // default: destroy the window
  kMsgTimer,          // a: timer id
  kMsgVScroll,        // a: ScrollCode; b: position (thumb codes)
  kMsgHScroll,
  kMsgEnterIdle,         // a: 0 dialog, 1 menu; b: the window of the modal loop
  kMsgDropFiles,         // b: const std::vector<std::string>* of names (valid while handled)
  kMsgRenderFormat,      // the clipboard owner must render its delayed text now (SetClipboardText)
  kMsgRenderAllFormats,  // the owner goes away: render everything it offered
  kMsgQuit,              // a: exit code (never dispatched to a window)
  kMsgActivateApp,       // a: 1 the application became active, 0 it lost activation
  kMsgQueryEndSession,   // returns non-zero when the session may end
  kMsgEndSession,        // a: 1 when the session really ends
  kMsgSetText,           // b: const char* new text; the default stores it as the window text
  kMsgInitDialog,        // sent to a dialog procedure after its controls exist; b: the init value
  kMsgGetDialogCode,     // controls: which keys they want (DialogCode bits)
  kMsgMdiActivate,       // to MDI children: a: the child losing activation, b: the one gaining it
  kMsgPaste,  // to the focus window: b: const std::string* of pasted UTF-8 text (valid while
              // handled); the default sends each character as kMsgChar
  kMsgCtlMessage = 0x200,        // control messages (see dialog.h) start here
  kMsgUser = 0x400,              // free for applications
  kMsgRegisteredFirst = 0xC000,  // RegisterMessage numbers
};

enum SizeKind : intptr_t { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2 };
enum ActivateKind : intptr_t { kInactive = 0, kActive = 1, kClickActive = 2 };
enum MouseActivate : intptr_t {
  kMaActivate = 1,
  kMaActivateAndEat = 2,
  kMaNoActivate = 3,
  kMaNoActivateAndEat = 4
};
enum MouseFlags : intptr_t {
  kMouseLeft = 1,
  kMouseRight = 2,
  kMouseShift = 4,
  kMouseCtrl = 8,
  kMouseMiddle = 0x10,
  kMouseAlt = 0x20,
};
enum HitCode : intptr_t {
  kHitTransparent = -1,
  kHitNowhere = 0,
  kHitClient,
  kHitCaption,
  kHitSysMenu,
  kHitMinButton,
  kHitMaxButton,
  kHitMenu,
  kHitVScroll,
  kHitHScroll,
  kHitBorder,  // a frame that cannot size
  kHitLeft,
  kHitRight,
  kHitTop,
  kHitBottom,
  kHitTopLeft,
  kHitTopRight,
  kHitBottomLeft,
  kHitBottomRight,
};
enum SysCommand : intptr_t {
  kSysClose = 0xF060,
  kSysMinimize = 0xF020,
  kSysMaximize = 0xF030,
  kSysRestore = 0xF120,
  kSysNextWindow = 0xF040,
  kSysPrevWindow = 0xF050,
  kSysKeyMenu = 0xF100,  // open the menu bar from the keyboard; b: the accelerator character
  kSysMouseMenu = 0xF090,
  kSysMove = 0xF010,  // move the window with the arrow keys (Enter keeps, Esc puts it back)
  kSysSize = 0xF000,  // size it the same way (the right and bottom edges move)
};
enum ScrollCode : intptr_t {
  kScrollLineUp = 0,
  kScrollLineDown,
  kScrollPageUp,
  kScrollPageDown,
  kScrollThumbPosition,  // the thumb was released at b
  kScrollThumbTrack,     // the thumb is being dragged at b
  kScrollTop,
  kScrollBottom,
  kScrollEnd,
};
enum ScrollBarKind : int { kScrollHorizontal = 0, kScrollVertical = 1 };

// Packing of points and key data into message parameters.
inline intptr_t PackPoint(int x, int y) {
  return static_cast<intptr_t>(static_cast<uint32_t>(x)) |
         static_cast<intptr_t>(static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32);
}
inline Point UnpackPoint(intptr_t p) {
  return {static_cast<int32_t>(static_cast<uint32_t>(p)),
          static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(p) >> 32))};
}
inline intptr_t PackKeyData(int repeat, bool extended, char32_t ch) {
  return (repeat & 0xFFFF) | (extended ? 0x1000000 : 0) | (static_cast<intptr_t>(ch) << 32);
}
inline int KeyRepeat(intptr_t b) {
  return static_cast<int>(b & 0xFFFF);
}
inline bool KeyIsExtended(intptr_t b) {
  return (b & 0x1000000) != 0;
}
inline char32_t KeyChar(intptr_t b) {
  return static_cast<char32_t>(static_cast<uint64_t>(b) >> 32);
}
inline intptr_t PackCommand(int id, int code) {
  return static_cast<intptr_t>((id & 0xFFFF) | ((code & 0xFFFF) << 16));
}
inline int CommandId(intptr_t a) {
  return static_cast<int>(a & 0xFFFF);
}
inline int CommandCode(intptr_t a) {
  return static_cast<int>((a >> 16) & 0xFFFF);
}

// A queued message.
struct Message {
  Window window = 0;
  uint32_t msg = kMsgNull;
  intptr_t a = 0;
  intptr_t b = 0;
  uint64_t time = 0;       // clock milliseconds when it was queued
  Point pt;                // mouse position (screen) when it was queued
  uint32_t modifiers = 0;  // KEY_CTRL_CODE | KEY_SHIFT_CODE | KEY_ALT_CODE at that moment
};

using WindowProc = intptr_t (*)(Window w, uint32_t msg, intptr_t a, intptr_t b);

// Window styles.
enum Style : uint32_t {
  kStyleChild = 0x1,
  kStyleCaption = 0x2,   // a title bar (with the system-menu box)
  kStyleBorder = 0x4,    // a frame around the window
  kStyleSizeable = 0x8,  // the frame sizes the window and min/max boxes are shown
  kStyleVScroll = 0x10,
  kStyleHScroll = 0x20,
  kStyleDialogFrame = 0x40,  // a double frame that does not size
  kStyleHidden = 0x80,       // created hidden (the default is visible)
  kStyleDisabled = 0x100,
  kStylePopup = 0x200,    // a top-level window without a parent's client clip
  kStyleTopmost = 0x400,  // stays above ordinary top-level windows (menus, message boxes)
  kStyleTabStop = 0x800,  // dialog controls: reachable with Tab
  kStyleGroup = 0x1000,
  kStyleMinimizeBox = 0x2000,
  kStyleMaximizeBox = 0x4000,
  kStyleClipChildren = 0x8000,  // children are always clipped; kept for fidelity
  kStyleMdiChild = 0x10000,     // set by the MDI client on its children
};

// Class styles.
enum ClassStyle : uint32_t {
  kClassDoubleClicks = 1,  // the window receives double-click messages
};

struct WindowClass {
  std::string name;
  WindowProc proc = nullptr;
  uint32_t style = 0;
  uint32_t background = 0x000000;  // colour that erasing the background fills with
  bool erase_background = true;    // false: no fill at erase time
  std::string icon;                // icon name, for minimised windows
  std::string cursor = "arrow";
};

struct CreateParams {
  std::string class_name;
  std::string title;
  uint32_t style = 0;
  Rect rect;  // in parent client coordinates; kDefault fields take a default
  Window parent = 0;
  int id = 0;              // child identifier (dialog controls)
  intptr_t user_data = 0;  // handed on in kMsgCreate's CreateParams
};
inline constexpr int kDefault = INT32_MIN;

enum class ShowState : uint8_t { kHidden, kNormal, kMinimized, kMaximized };
enum ShowCommand : int {
  kShowHide = 0,
  kShowNormal,  // show and restore
  kShowMinimized,
  kShowMaximized,
  kShowNoActivate,  // show in the current state without activating
  kShowRestore,
};

// ---- Session ---------------------------------------------------------------------------------

// Starts a session on a backend (which must outlive it). Registers the built-in classes.
void Start(Backend& backend);
// Destroys every window and forgets all state.
void Stop();
bool Started();
Backend& CurrentBackend();
uint64_t NowMs();

// ---- Classes and windows --------------------------------------------------------------------

bool RegisterWindowClass(const WindowClass& cls);  // false when the name is taken
bool RegisterWindowClass(const std::string& name, WindowProc proc, uint32_t style = 0,
                         uint32_t background = 0xFFFFFF);
const WindowClass* FindClass(const std::string& name);
Window CreateWin(const CreateParams& params);
bool DestroyWin(Window w);
bool IsWin(Window w);
intptr_t DefaultProc(Window w, uint32_t msg, intptr_t a, intptr_t b);
WindowProc GetWindowProc(Window w);
WindowProc SetWindowProc(Window w, WindowProc proc);  // returns the old procedure
intptr_t GetWindowData(Window w);                     // one free slot per window
void SetWindowData(Window w, intptr_t data);
std::string GetClassName(Window w);
int GetWindowId(Window w);
uint32_t GetStyle(Window w);
void SetStyle(Window w, uint32_t style);  // recomputes the frame and repaints
std::string GetText(Window w);
void SetText(Window w, const std::string& text);

// Tree and enumeration.
Window GetParent(Window w);
Window GetTopLevel(Window w);
std::vector<Window> GetChildren(Window w);  // top of the z-order first; 0: top-level windows
Window GetChildById(Window parent, int id);
bool IsChildOf(Window parent, Window w);  // w is parent or below it
Window WinFromPoint(Point screen);        // the deepest visible, enabled-or-not window
Window ChildFromPoint(Window parent, Point client);

// Geometry.
Rect WindowRect(Window w);  // in parent client coordinates
Rect ScreenRectOf(Window w);
Rect ClientRect(Window w);  // {0, 0, width, height}
Point ClientToScreen(Window w, Point p);
Point ScreenToClient(Window w, Point p);
void MoveWin(Window w, const Rect& rect, bool repaint = true);
Rect ScreenRect();  // the whole screen in pixels

// Show state, z-order, enabling.
bool ShowWin(Window w, int command);
ShowState GetShowState(Window w);
bool IsVisible(Window w);  // it and every ancestor are shown
void BringToTop(Window w);
// Moves (or, for a sizeable window, sizes) a restored window with the arrow keys until Enter or a
// click keeps it or Esc puts it back: what the system menu's Move and Size run.
void KeyboardMoveSize(Window w, bool size);
void SetTopmost(Window w, bool on);
bool EnableWin(Window w, bool enable);  // returns whether it was disabled before
bool IsEnabled(Window w);
Rect GetRestoredRect(Window w);
void SetRestoredRect(Window w, const Rect& rect);

// Focus, activation, capture.
Window SetFocus(Window w);  // returns the previous focus; 0 removes the focus
Window GetFocus();
Window SetActiveWindow(Window w);  // a top-level window
Window GetActiveWindow();
bool IsApplicationActive();
Window SetCapture(Window w);
void ReleaseCapture();
Window GetCapture();

// ---- Messages ---------------------------------------------------------------------------------

intptr_t Send(Window w, uint32_t msg, intptr_t a = 0, intptr_t b = 0);
bool Post(Window w, uint32_t msg, intptr_t a = 0, intptr_t b = 0);
// Posts the quit message: GetNext returns false with it once the queue holds nothing else.
void PostQuit(int exit_code);
// Waits for the next message (dispatching nothing). False when it is the quit message.
bool GetNext(Message& out);
// Like GetNext but waits at most timeout_ms; false on timeout (out.msg == kMsgNull) or quit.
bool GetNextTimeout(Message& out, int timeout_ms);
// Looks at the next message without waiting; removes it when remove is set.
bool PeekNext(Message& out, bool remove);
// Waits at most timeout_ms until a message is waiting, taking none; false when none came.
bool WaitMessage(int timeout_ms);
intptr_t Dispatch(const Message& m);
// Queues a character message for a key-down message that types a character.
bool TranslateKeys(const Message& m);
// Dispatches everything that is ready (input, posted messages, due timers, paints) without
// waiting, then presents the screen. Returns false when a quit message was seen (it stays posted).
bool ProcessPending();
// Dispatches messages for ms milliseconds of clock time, waiting for timers and input between
// them. Returns false when a quit message was seen.
bool RunFor(int ms);
int RegisterMessage(const std::string& name);  // the same number for the same name
bool QuitPosted(int* exit_code = nullptr);
// The message being processed (its time and mouse position).
const Message& CurrentMessage();
// Runs a nested loop until *done turns true; returns false when a quit message ended it early
// (the quit message is posted again for the outer loop). Every retrieved message is handed to
// filter first; a filter that returns true has consumed it.
using MessageFilter = bool (*)(Message& m, void* context);
bool RunModalLoop(const bool* done, MessageFilter filter = nullptr, void* context = nullptr,
                  Window idle_owner = 0, int idle_kind = 0);

// A hook that sees every message a modal loop (dialog, message box or menu) retrieves before
// the loop itself; answering true consumes the message. kind is 0 for dialogs and message boxes,
// 1 for menus. The editor uses it for its help key. Returns the previous hook.
using ModalMessageHook = bool (*)(Message& m, int kind);
ModalMessageHook SetModalMessageHook(ModalMessageHook hook);

// ---- Timers ---------------------------------------------------------------------------------

// Starts (or restarts) timer id of a window: it fires after interval_ms, then every interval_ms
// unless one_shot. Timers fire in order of their due time, then of their creation.
bool SetTimer(Window w, int id, int interval_ms, bool one_shot = false);
bool KillTimer(Window w, int id);

// ---- Painting -------------------------------------------------------------------------------

// Adds a rectangle (client coordinates; nullptr: the whole client area) to the update area.
void Invalidate(Window w, const Rect* rect, bool erase = true);
void Validate(Window w, const Rect* rect);
bool GetUpdateRect(Window w, Rect* rect);  // false when nothing is invalid
// Sends the paint message now when the window has an invalid area.
void UpdateNow(Window w);
// Repaints the frame, caption, menu bar and scroll bars of a window.
void RedrawNonClient(Window w);
// Presents the screen to the backend now.
void PresentScreen();
const CellGrid& Screen();

// ---- Caret ----------------------------------------------------------------------------------

bool CreateCaret(Window w, int width, int height);  // pixels; starts hidden
void DestroyCaret();
void SetCaretPos(int x, int y);  // client pixels of the caret's window
Point GetCaretPos();
void ShowCaret(Window w);  // shows are counted against hides
void HideCaret(Window w);

// ---- Scroll bars ----------------------------------------------------------------------------

void SetScrollRange(Window w, int bar, int min, int max, bool redraw = true);
void GetScrollRange(Window w, int bar, int* min, int* max);
int SetScrollPos(Window w, int bar, int pos, bool redraw = true);  // returns the old position
int GetScrollPos(Window w, int bar);

// ---- Mouse cursor, keyboard state, metrics, bell ---------------------------------------------

// Sets the mouse cursor shape by name ("arrow", "ibeam", "wait", "cur_rtarrow", "cur_moveHorz")
// and returns the previous one.
std::string SetCursorShape(const std::string& name);
std::string GetCursorShape();
Point GetCursorPos();  // the mouse position on the screen
// Keyboard state as of the message being processed.
bool IsKeyDown(uint32_t vk);  // kVkShift, kVkControl, kVkAlt or any key held down
bool IsToggled(uint32_t vk);  // kVkCapsLock, kVkNumLock
uint32_t KeyModifiers();      // KEY_CTRL_CODE | KEY_SHIFT_CODE | KEY_ALT_CODE
int GetDoubleClickTime();
void SetDoubleClickTime(int ms);
enum Metric : int {
  kMetricScreenWidth,
  kMetricScreenHeight,
  kMetricCaptionHeight,
  kMetricMenuHeight,
  kMetricBorderWidth,
  kMetricBorderHeight,
  kMetricScrollWidth,   // width of a vertical scroll bar
  kMetricScrollHeight,  // height of a horizontal scroll bar
  kMetricIconWidth,
  kMetricIconHeight,
  kMetricCellWidth,
  kMetricCellHeight,
};
int GetMetric(Metric m);
void Beep();

}  // namespace vq::platform
