// Starts parts of the editor for a test through the editor's own start-up code, and resets every
// part when the test ends: tests see the subsystems started and wired as the program does.
#pragma once

#include <gtest/gtest.h>

#include "app/startup.h"

namespace vq::test {

// Starts `parts` for its lifetime (see StartParts); StartupReset when it goes.
class Started {
 public:
  explicit Started(uint32_t parts, const StartupOptions& options = {}) {
    EXPECT_EQ(Startup(parts, options), 0) << "start-up failed";
  }
  ~Started() { StartupReset(); }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
};

}  // namespace vq::test
