// The hand-off socket: messages reach the listening editor in order and are answered; a peer of
// another user is refused; a socket left by an editor that died is replaced; a second listener
// does not take the socket from a live one; texts that do not fit are not cut short.
#include "app/handoff.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vq {
namespace {

// One message as the server's handler saw it: whether it arrived as a command or as an edit text,
// and its text.
struct Received {
  bool isCommand;
  std::string text;
};

// Each test gets its own temporary directory, so the socket path it listens on is private to that
// test.
class HandoffTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_.file("editor.socket"); }

  // Serves on this thread while `send` runs on another; returns what the sender got.
  template <class Send>
  HandoffResult Exchange(HandoffServer& server, Send send, std::vector<Received>* got,
                         bool deliver = true) {
    // The sender must run on its own thread because this thread serves. With a deferred launch,
    // wait_for would report deferred rather than ready, and the loop would never end.
    std::future<HandoffResult> result = std::async(std::launch::async, send);
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // The 50 ms poll timeout lets the loop recheck the future. Serve is called only when poll
      // reports the listening descriptor readable.
      pollfd p{server.descriptor(), POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        server.Serve([&](bool isCommand, const std::string& text) {
          got->push_back({isCommand, text});
          // The handler's answer is `deliver`. With false, the sender gets kNotSent, as the last
          // exchange of the first test shows.
          return deliver;
        });
      }
    }
    return result.get();
  }

  test::TempDir dir_;
};

TEST_F(HandoffTest, ArgumentsArriveAbsoluteAndInOrder) {
  HandoffServer server;
  std::string error;
  ASSERT_TRUE(server.Listen(path(), &error, ::getuid())) << error;
  std::vector<Received> got;
  // getcwd with a null buffer allocates the string, hence the free. A relative argument is
  // expected back prefixed with this directory.
  char* cwd = ::getcwd(nullptr, 0);
  const std::string here = cwd;
  std::free(cwd);
  EXPECT_EQ(Exchange(
                server,
                [&] {
                  // A relative path, an absolute path, an option and a command option. Only the
                  // relative path gains the current directory.
                  return HandoffSend({"sub/a.c", "/abs/b.c", "-g120", "-xBufUndo"}, path());
                },
                &got),
            HandoffResult::kDelivered);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].text, here + "/sub/a.c");
  EXPECT_EQ(got[1].text, "/abs/b.c");
  EXPECT_EQ(got[2].text, "-g120");
  EXPECT_EQ(got[3].text, "-xBufUndo");
  // Edit texts come with isCommand false, options included.
  EXPECT_FALSE(got[0].isCommand);

  // No arguments: one empty edit message (the editor comes to the front).
  got.clear();
  // An empty argument list still sends exactly one message, with empty text.
  EXPECT_EQ(Exchange(
                server, [&] { return HandoffSend({}, path()); }, &got),
            HandoffResult::kDelivered);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "");

  got.clear();
  EXPECT_EQ(Exchange(
                server, [&] { return HandoffSendCommand("MovAbs 3 1", path()); }, &got),
            HandoffResult::kDelivered);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].isCommand);
  EXPECT_EQ(got[0].text, "MovAbs 3 1");

  // An editor that does not take a message: the sender starts its own.
  got.clear();
  // The handler is called but refuses, so the sender learns the message was not taken.
  EXPECT_EQ(Exchange(
                server, [&] { return HandoffSend({"x"}, path()); }, &got, false),
            HandoffResult::kNotSent);
}

TEST_F(HandoffTest, TextsThatDoNotFitAreNotCutShort) {
  HandoffServer server;
  ASSERT_TRUE(server.Listen(path(), nullptr, ::getuid()));
  std::vector<Received> got;
  // `fits` is exactly kHandoffTextMax characters: a slash plus kHandoffTextMax - 1 letters. One
  // more letter makes the whole text refused rather than truncated, so `got` keeps only the first.
  const std::string fits = "/" + std::string(kHandoffTextMax - 1, 'a');
  EXPECT_EQ(Exchange(
                server, [&] { return HandoffSend({fits}, path()); }, &got),
            HandoffResult::kDelivered);
  EXPECT_EQ(Exchange(
                server, [&] { return HandoffSend({fits + "a"}, path()); }, &got),
            HandoffResult::kNotSent);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, fits);
}

TEST_F(HandoffTest, APeerOfAnotherUserIsRefused) {
  // Switching to another user's ids needs root.
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  HandoffServer server;
  ASSERT_TRUE(server.Listen(path(), nullptr, ::getuid()));
  // The directory and socket are opened to everyone. Any refusal must then come from the server's
  // check of the peer's user, not from file permissions.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path().c_str(), 0666), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit status 3 marks a failed switch of ids, 1 a message that was sent, and 0 the expected
    // refusal.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::_exit(HandoffSend({"/etc/passwd"}, path()) == HandoffResult::kNotSent ? 0 : 1);
  }
  std::vector<Received> got;
  int status = 0;
  // The parent serves until the child has exited, and WNOHANG keeps the wait from blocking the
  // serving.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    pollfd p{server.descriptor(), POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      server.Serve([&](bool isCommand, const std::string& text) {
        got.push_back({isCommand, text});
        return true;
      });
    }
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The refused peer never reached the handler.
  EXPECT_TRUE(got.empty());
}

TEST_F(HandoffTest, AStaleSocketIsReplacedALiveOneIsNot) {
  {
    // An editor that died: its socket file stays, nobody listens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding creates the socket file. Closing without unlinking leaves that file with nobody
    // listening.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path().c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  // A send to a socket nobody listens on reports no editor, and Listen below still succeeds on the
  // same path.
  EXPECT_EQ(HandoffSend({"/a"}, path()), HandoffResult::kNoEditor);
  HandoffServer first;
  std::string error;
  ASSERT_TRUE(first.Listen(path(), &error, ::getuid())) << error;

  HandoffServer second;
  // A second Listen on a path with a live listener fails and says why.
  EXPECT_FALSE(second.Listen(path(), &error, ::getuid()));
  EXPECT_EQ(error, "another editor is listening");
  std::vector<Received> got;
  EXPECT_EQ(Exchange(
                first, [&] { return HandoffSend({"/a"}, path()); }, &got),
            HandoffResult::kDelivered);

  first.Close();  // an orderly end removes the socket
  EXPECT_NE(::access(path().c_str(), F_OK), 0);
}

TEST_F(HandoffTest, MalformedRequestsAreRefused) {
  HandoffServer server;
  ASSERT_TRUE(server.Listen(path(), nullptr, ::getuid()));
  // The requests are a declared length of 600, an unknown verb, a non-numeric length, and a text
  // holding a NUL byte. The length argument of 10 keeps the NUL and the byte after it.
  for (const std::string& request :
       {std::string("edit 600\n") + std::string(600, 'a'), std::string("open 1\na"),
        std::string("edit x\n"), std::string("edit 3\na\0b", 10)}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path().c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    // Serve returns how many messages it handed on; none of these reach the handler.
    int handled = server.Serve([](bool, const std::string&) { return true; });
    EXPECT_EQ(handled, 0);
    char answer[16] = {};
    // Reading at most sizeof - 1 bytes keeps the zero from the initializer as a terminator.
    EXPECT_GT(::read(fd, answer, sizeof answer - 1), 0);
    EXPECT_STREQ(answer, "refused\n");
    ::close(fd);
  }
}

// Relative arguments are joined to the directory without doubling a trailing slash. Absolute
// paths, options and the empty text pass unchanged, so "x:y" under "/" becomes "/x:y".
TEST(HandoffText, ArgumentsBecomeAbsolute) {
  const struct {
    const char *argument, *directory, *text;
  } rows[] = {
      {"a.c", "/work", "/work/a.c"},
      {"sub/a.c", "/work/", "/work/sub/a.c"},
      {"/etc/x", "/work", "/etc/x"},
      {"-g120", "/work", "-g120"},
      {"", "/work", ""},
      {"x:y", "/", "/x:y"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(HandoffEditText(row.argument, row.directory), row.text) << row.argument;
  }
}

}  // namespace
}  // namespace vq
