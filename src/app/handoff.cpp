// The hand-off socket: the sender's and the listener's sides of the one-connection protocol
// described in handoff.h.
//
// Safety of the directory: it is created with mode 0700 and then checked with lstat (a real
// directory, owned by this user, no access for anyone else); a directory that fails the check is
// not used, so another user cannot plant a socket for the editor to talk to. Every peer's uid is
// checked with SO_PEERCRED before a byte of its request is read.
#include "app/handoff.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace vq {
namespace {

constexpr int kPeerMs = 1000;  // how long one side waits for the other's next bytes

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

bool SafeDirectory(const std::string& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool MakePrivateDirectory(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return SafeDirectory(dir);
}

// Waits until fd is ready for `events` or the time is up.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerMs);
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Reads one line (without its newline) of at most `limit` bytes.
bool ReadLine(int fd, std::string* line, size_t limit, std::chrono::steady_clock::time_point end) {
  line->clear();
  for (;;) {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n == 1) {
      if (c == '\n') return true;
      if (line->size() >= limit) return false;
      line->push_back(c);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(fd, POLLIN, end)) return false;
    } else {
      return false;
    }
  }
}

bool ReadBytes(int fd, std::string* out, size_t count, std::chrono::steady_clock::time_point end) {
  out->assign(count, '\0');
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::recv(fd, out->data() + done, count - done, 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(fd, POLLIN, end)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Connects to the socket; -1 when nobody listens there.
int Connect(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, &address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct Request {
  bool isCommand;
  std::string text;
};

HandoffResult Exchange(const std::vector<Request>& requests, const std::string& socketPath) {
  const std::string path = socketPath.empty() ? HandoffSocketPath() : socketPath;
  const int fd = Connect(path);
  if (fd < 0) return HandoffResult::kNoEditor;
  bool delivered = true;
  for (const Request& r : requests) {
    const std::string header =
        std::string(r.isCommand ? "command " : "edit ") + std::to_string(r.text.size()) + "\n";
    std::string answer;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    if (!WriteAll(fd, header + r.text) || !ReadLine(fd, &answer, 64, end)) {
      delivered = false;
      break;
    }
    delivered = answer == "delivered";
  }
  ::close(fd);
  return delivered ? HandoffResult::kDelivered : HandoffResult::kNotSent;
}

}  // namespace

std::string HandoffDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir;
  if (runtime && runtime[0] == '/' && SafeDirectory(runtime)) {
    dir = std::string(runtime) + "/velquill";
  } else {
    dir = "/tmp/velquill-" + std::to_string(::getuid());
  }
  return MakePrivateDirectory(dir) ? dir : std::string();
}

std::string HandoffSocketPath() {
  const std::string dir = HandoffDirectory();
  return dir.empty() ? std::string() : dir + "/editor.socket";
}

std::string HandoffEditText(const std::string& argument, const std::string& directory) {
  if (argument.empty() || argument[0] == '-' || argument[0] == '/') return argument;
  if (!directory.empty() && directory.back() == '/') return directory + argument;
  return directory + "/" + argument;
}

HandoffResult HandoffSend(const std::vector<std::string>& arguments,
                          const std::string& socketPath) {
  std::string directory;
  if (char* cwd = ::getcwd(nullptr, 0)) {
    directory = cwd;
    std::free(cwd);
  } else {
    return HandoffResult::kNotSent;  // without the directory names cannot be made absolute
  }
  std::vector<Request> requests;
  for (const std::string& argument : arguments) {
    Request r{false, HandoffEditText(argument, directory)};
    // A text cut short would name another file: such an argument starts an editor instead.
    if (r.text.size() > kHandoffTextMax || r.text.find('\0') != std::string::npos)
      return HandoffResult::kNotSent;
    requests.push_back(std::move(r));
  }
  if (requests.empty()) requests.push_back(Request{false, ""});
  return Exchange(requests, socketPath);
}

HandoffResult HandoffSendCommand(const std::string& command, const std::string& socketPath) {
  return Exchange({Request{true, command}}, socketPath);
}

HandoffServer::~HandoffServer() {
  Close();
}

bool HandoffServer::Listen(const std::string& socketPath, std::string* error, uid_t allowedUid) {
  Close();
  sockaddr_un address;
  if (!FillAddress(socketPath, &address)) {
    if (error) *error = "no private directory for the hand-off socket";
    return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EADDRINUSE) {
      if (error) *error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    // Someone's socket is there: an editor that answers keeps it; a stale one from an editor
    // that ended without removing it is replaced.
    const int probe = Connect(socketPath);
    if (probe >= 0) {
      ::close(probe);
      ::close(fd);
      if (error) *error = "another editor is listening";
      return false;
    }
    struct stat st {};
    if (::lstat(socketPath.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) ||
        ::unlink(socketPath.c_str()) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (error) *error = "cannot replace " + socketPath;
      ::close(fd);
      return false;
    }
  }
  ::chmod(socketPath.c_str(), 0600);
  if (::listen(fd, 8) != 0) {
    if (error) *error = std::strerror(errno);
    ::close(fd);
    ::unlink(socketPath.c_str());
    return false;
  }
  fd_ = fd;
  uid_ = allowedUid;
  path_ = socketPath;
  return true;
}

int HandoffServer::Serve(const Handler& handler) {
  int handled = 0;
  while (fd_ >= 0) {
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) break;  // nobody else waiting
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        credentials.uid != uid_) {
      WriteAll(peer, "refused\n");
      ::close(peer);
      continue;
    }
    for (;;) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerMs);
      std::string header, text;
      if (!ReadLine(peer, &header, 32, end)) break;  // the sender is done (or gone)
      const size_t blank = header.find(' ');
      const std::string kind = header.substr(0, blank);
      const std::string digits = blank == std::string::npos ? "" : header.substr(blank + 1);
      const bool known = kind == "edit" || kind == "command";
      const size_t limit = kind == "edit" ? kHandoffTextMax : 64 * 1024;
      char* stop = nullptr;
      const unsigned long length = std::strtoul(digits.c_str(), &stop, 10);
      if (!known || digits.empty() || *stop != '\0' || length > limit ||
          !ReadBytes(peer, &text, length, end) || text.find('\0') != std::string::npos) {
        WriteAll(peer, "refused\n");
        break;
      }
      ++handled;
      const bool delivered = handler(kind == "command", text);
      if (!WriteAll(peer, delivered ? "delivered\n" : "refused\n")) break;
    }
    ::close(peer);
  }
  return handled;
}

void HandoffServer::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(path_.c_str());
}

}  // namespace vq
