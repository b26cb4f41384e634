// A pseudo-terminal for tests: the master side plays the terminal, the slave side is what the
// editor's terminal backend or session is given; the slave's modes as opened are kept, to check
// that the terminal is given back as it was.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace vq::test {

class Pty {
 public:
  explicit Pty(unsigned short rows = 30, unsigned short cols = 100) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    struct winsize ws = {rows, cols, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &ws);
    ::tcgetattr(slave_, &cooked_);
  }
  ~Pty() {
    ::close(slave_);
    ::close(master_);
  }
  int master() const { return master_; }
  int slave() const { return slave_; }
  const struct termios& cooked() const { return cooked_; }

  // What the program wrote to the terminal, collected until `ms` pass without more.
  std::string output(int ms = 100) { return DrainTerminal(master_, ms); }
  bool isCooked() const {
    struct termios now;
    ::tcgetattr(slave_, &now);
    return now.c_lflag == cooked_.c_lflag && now.c_iflag == cooked_.c_iflag &&
           now.c_oflag == cooked_.c_oflag && now.c_cflag == cooked_.c_cflag;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  struct termios cooked_ {};
};

}  // namespace vq::test
