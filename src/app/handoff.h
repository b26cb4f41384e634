// The hand-off between a second `velquill` and the editor already running for the same user: a
// Unix domain socket in a private directory ($XDG_RUNTIME_DIR/velquill/, else /tmp/velquill-UID/,
// mode 0700, owned by the user). The running editor listens on it and accepts only peers of its
// own uid (SO_PEERCRED); a second instance connects, sends its arguments one message each, waits
// for every answer and ends when the last one was delivered.
//
// Wire format, both ways over one connection: a request is "<kind> <length>\n" followed by
// <length> bytes, kind "edit" (a file name, or an option of the start-up library such as -g120
// or -xCOMMAND; at most 499 bytes) or "command" (a command string); the answer is one line,
// "delivered" or "refused".
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace vq {

inline constexpr size_t kHandoffTextMax = 499;  // an edit text with its terminator fits 500 bytes

// The private directory and the socket path in it. Empty when no safe directory can be had (it
// exists but belongs to someone else, is a link, or others may enter it).
std::string HandoffDirectory();
std::string HandoffSocketPath();

// What the running editor receives for each argument: the argument made absolute against the
// sender's directory unless it is empty, starts with '-' or is absolute already.
std::string HandoffEditText(const std::string& argument, const std::string& directory);

enum class HandoffResult {
  kDelivered,  // the running editor took every message: this instance ends
  kNoEditor,   // nobody listens (no socket, or a stale one): start an editor
  kNotSent,    // an editor runs but the arguments could not all be handed over: start one
};

// Hands the arguments over (no arguments: an empty edit message, which brings the editor to the
// front). `socketPath` empty: HandoffSocketPath().
HandoffResult HandoffSend(const std::vector<std::string>& arguments,
                          const std::string& socketPath = "");
// Sends one command string to the running editor.
HandoffResult HandoffSendCommand(const std::string& command, const std::string& socketPath = "");

// The listening side. Listen creates the directory and the socket, replacing a socket that no
// editor answers on; it fails (false, with the reason) when another editor answers there or the
// directory is unsafe. The handler is called for each message and answers whether it was
// delivered; only peers of `allowedUid` are served.
class HandoffServer {
 public:
  using Handler = std::function<bool(bool isCommand, const std::string& text)>;
  HandoffServer() = default;
  ~HandoffServer();
  HandoffServer(const HandoffServer&) = delete;
  HandoffServer& operator=(const HandoffServer&) = delete;

  bool Listen(const std::string& socketPath, std::string* error, uid_t allowedUid);
  // The listening descriptor (for the event loop to watch), -1 when not listening.
  int descriptor() const { return fd_; }
  // Serves every connection that is waiting (never blocks for a connection; a peer gets at most
  // a second to send its messages). Returns the number of messages handled.
  int Serve(const Handler& handler);
  // Stops listening and removes the socket.
  void Close();

 private:
  int fd_ = -1;
  uid_t uid_ = 0;
  std::string path_;
};

}  // namespace vq
