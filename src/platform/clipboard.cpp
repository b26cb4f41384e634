// The clipboard with delayed rendering. Invariants: at most one window has it open; `delayed`
// means that text is offered but not yet rendered; rendering happens at most once per offer.
#include "platform/clipboard.h"

#include "platform/internal.h"

namespace vq::platform {
namespace {

struct Clip {
  bool open = false;
  Window opener = 0;
  Window owner = 0;
  bool has_text = false;
  bool delayed = false;
  bool rendering = false;
  std::string text;
};

Clip& C() {
  static Clip c;
  return c;
}

void Publish() {
  if (Started() && C().has_text && !C().delayed) CurrentBackend().ClipboardPublish(C().text);
}

// Answers whether concrete text exists when nothing is pending or a render is already under way,
// which stops recursion. Otherwise it asks the owner to render, and succeeds only if the owner's
// SetClipboardText cleared `delayed`.
bool RenderNow() {
  Clip& c = C();
  if (!c.delayed || c.rendering) return c.has_text && !c.delayed;
  // An owner that no longer exists cannot render, so its offer is dropped.
  if (!IsWin(c.owner)) {
    c.delayed = false;
    c.has_text = false;
    return false;
  }
  c.rendering = true;
  Send(c.owner, kMsgRenderFormat, 0, 0);
  c.rendering = false;
  if (c.delayed) {  // the owner did not render: nothing to give
    c.delayed = false;
    c.has_text = false;
    return false;
  }
  return true;
}

}  // namespace

void detail::ClipboardReset() {
  C() = Clip{};
}

// An owner that is destroyed while its text is still delayed gets one last render request before
// it loses ownership.
void detail::ClipboardWindowDestroyed(Window w) {
  Clip& c = C();
  if (c.opener == w) {
    c.open = false;
    c.opener = 0;
  }
  if (c.owner != w) return;
  if (c.delayed) {
    c.rendering = true;
    Send(w, kMsgRenderAllFormats, 0, 0);
    c.rendering = false;
    if (c.delayed) {
      c.delayed = false;
      c.has_text = false;
    }
  }
  c.owner = 0;
}

// System text replaces the content without an owner and is not published back to the backend.
void detail::ClipboardFromSystem(const std::string& text) {
  Clip& c = C();
  c.owner = 0;
  c.has_text = true;
  c.delayed = false;
  c.text = text;
}

bool OpenClipboard(Window owner) {
  Clip& c = C();
  if (c.open) return false;
  c.open = true;
  c.opener = owner;
  return true;
}

bool CloseClipboard() {
  Clip& c = C();
  if (!c.open) return false;
  c.open = false;
  c.opener = 0;
  return true;
}

// Only the window that opened the clipboard can empty it, and that window becomes the owner.
bool EmptyClipboard() {
  Clip& c = C();
  if (!c.open) return false;
  c.owner = c.opener;
  c.has_text = false;
  c.delayed = false;
  c.text.clear();
  return true;
}

Window GetClipboardOwner() {
  return IsWin(C().owner) ? C().owner : 0;
}

bool SetClipboardText(const std::string& text, bool delayed) {
  Clip& c = C();
  // While `rendering` is set, the owner answers a render request outside an open clipboard.
  if (!c.open && !c.rendering) return false;
  if (c.rendering) {
    // The owner answers a render request.
    c.text = text;
    c.has_text = true;
    c.delayed = false;
    Publish();
    return true;
  }
  c.has_text = true;
  c.delayed = delayed;
  // A delayed offer keeps no text, so Publish skips it until a render supplies the text.
  c.text = delayed ? std::string() : text;
  Publish();
  return true;
}

bool IsClipboardTextAvailable() {
  return C().has_text;
}

// A delayed offer is rendered before it is read, and a failed render leaves no text.
bool GetClipboardText(std::string* out) {
  Clip& c = C();
  if (!c.has_text) return false;
  if (c.delayed && !RenderNow()) return false;
  if (out) *out = c.text;
  return true;
}

}  // namespace vq::platform
