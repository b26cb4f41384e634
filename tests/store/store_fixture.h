// A fixture that starts every block-store test from an empty store whose swap files go to a
// private temporary directory, with recording store seams (bell, repaint, events) and helpers that
// run code under a trap and tell which error codes were raised.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ground/errors.h"
#include "ground/system_flags.h"
#include "platform/os_files.h"
#include "store/block_store.h"
#include "store/seams.h"
#include "support/started.h"
#include "support/test_support.h"

namespace vq::test {

struct HookLog {
  int beeps = 0;
  int repaints = 0;
  std::vector<int> events;
  std::vector<int> raised;  // codes seen by RecordAndContinue
  bool ctrlZ = false;
};

inline HookLog* g_hookLog = nullptr;

inline int RecordAndContinue(intptr_t code) {
  if (g_hookLog) g_hookLog->raised.push_back(static_cast<int>(code));
  return 0;
}

class StoreFixture : public TrapFixture {
 protected:
  StoreFixture() {
    g_hookLog = &log_;
    StartupReset();
    g_storeSeams.beep = [] { ++g_hookLog->beeps; };
    g_storeSeams.repaintAllWindows = [] { ++g_hookLog->repaints; };
    g_storeSeams.triggerEvent = [](int event, intptr_t) {
      g_hookLog->events.push_back(event);
      return 0;
    };
    g_storeSeams.currentBufferStopsAtCtrlZ = [] { return g_hookLog->ctrlZ; };
    for (const char* v : {"VQTMP", "TMPDIR", "TMP", "TEMP"}) unsetenv(v);
    setenv("VQTMP", swap_.path().c_str(), 1);
    setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    store_.emplace(kStartStore);
  }
  ~StoreFixture() override {
    os::ClearFaults();
    store_.reset();  // puts the default seams back too
    g_hookLog = nullptr;
  }

  // Runs `body` under a trap for every class that unwinds; returns the code (0: none raised).
  template <class F>
  int Caught(F&& body) {
    ErrActivation self;
    return ErrTry(self, 0x700, ErrUnwindQuietly, body);
  }
  // Runs `body` under a trap that records every raised code and lets execution go on.
  template <class F>
  std::vector<int> Raised(F&& body) {
    log_.raised.clear();
    ErrActivation self;
    ErrTry(self, 0x700, RecordAndContinue, body);
    return log_.raised;
  }

  std::string BlockText(BlockId id) {
    const uint8_t* data = VmBlockData(id);
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(VmDesc(id).length));
  }
  // Replaces a block's text (at most 8192 bytes) the way an editing primitive would.
  void SetBlockText(BlockId id, const std::string& text) {
    uint8_t* data = VmBlockData(id);
    VmBlockForWrite(id);
    std::copy(text.begin(), text.end(), data);
    VmDesc(id).length = static_cast<int16_t>(text.size());
    VmDesc(id).newlineCount = static_cast<int16_t>(CountNewlines(data, text.size()));
  }
  bool Resident(BlockId id) { return VmDesc(id).frame != kNoFrame; }

  HookLog log_;
  TempDir swap_;
  TempDir state_;
  TempDir files_;
  std::optional<Started> store_;
};

}  // namespace vq::test
