// Runs the built program in batch mode inside a temporary directory and collects what it printed.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vq {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

class BatchTest : public ::testing::Test {
 protected:
  Outcome Run(const std::vector<std::string>& args) {
    // A program that hangs is killed after a minute (status 124) instead of stalling the suite.
    // Rescue files go to the test's directory, never to the user's.
    std::string command = "cd " + Quote(dir_.path()) + " && " + shellPrefix_ +
                          "timeout 60 env VQTMP=" + Quote(dir_.path()) +
                          " XDG_STATE_HOME=" + Quote(dir_.file("state")) + " " + Quote(VQ_PROGRAM);
    for (const std::string& a : args) command += " " + Quote(a);
    command += " </dev/null >" + Quote(dir_.file("stdout")) + " 2>" + Quote(dir_.file("stderr"));
    const int rc = std::system(command.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, test::ReadFile(dir_.file("stdout")),
            test::ReadFile(dir_.file("stderr"))};
  }

  test::TempDir dir_;
  std::string shellPrefix_;  // shell commands run before the program (e.g. "ulimit -f 8; ")
};

}  // namespace vq
