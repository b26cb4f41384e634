// The clipboard: text offered by an owner window, either at once or with delayed rendering (the
// owner is sent kMsgRenderFormat when someone reads the text and must call SetClipboardText
// then). Text that becomes concrete is handed to the backend for the system clipboard; text the
// system clipboard delivers replaces the content (with no owner).
#pragma once

#include <string>

#include "platform/window.h"

namespace vq::platform {

bool OpenClipboard(Window owner);  // false while it is open
bool CloseClipboard();
bool EmptyClipboard();  // the opener becomes the owner
Window GetClipboardOwner();
// Offers text. With delayed set, no text is given now: it is rendered on request. Outside an
// open clipboard this only answers a render request (the owner renders its delayed text).
bool SetClipboardText(const std::string& text, bool delayed = false);
bool IsClipboardTextAvailable();
// Reads the text (asking the owner to render delayed text first); false when there is none.
bool GetClipboardText(std::string* out);

}  // namespace vq::platform
