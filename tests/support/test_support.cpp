/*
 * Implements the shared helpers: a reporter that captures error reports while it lives, a
 * temporary directory removed with its contents, whole-file reads and writes, and a reader that
 * empties a pty's master side.
 */
#include "support/test_support.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vq::test {
namespace {
// Record is a plain static function with no user pointer, so it reaches the live recorder through
// this; only the most recently constructed recorder receives reports.
RecordingReporter* g_active = nullptr;
}

// The reporter replaced here is the one the destructor puts back.
RecordingReporter::RecordingReporter() : previous_(ErrSetReporter(&Record)) {
  g_active = this;
}

RecordingReporter::~RecordingReporter() {
  ErrSetReporter(previous_);
  g_active = nullptr;
}

void RecordingReporter::Record(ReportKind kind, uint16_t code, const char* text) {
  // Reports that arrive while no recorder lives are dropped.
  if (g_active) g_active->reports_.push_back({kind, code, text});
}

std::vector<uint16_t> RecordingReporter::codes() const {
  std::vector<uint16_t> out;
  for (const Report& r : reports_) out.push_back(r.code);
  return out;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vqtest.XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, hence the writable buffer.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner permissions are added first, so a test that locked a subdirectory does not stop the
  // removal; errors from both calls are ignored.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string DrainTerminal(int master, int ms) {
  std::string out;
  char buf[4096];
  struct pollfd pfd = {master, POLLIN, 0};
  // Stops once ms milliseconds pass with nothing to read, or at end of file or on a read error.
  while (::poll(&pfd, 1, ms) > 0) {
    const ssize_t r = ::read(master, buf, sizeof buf);
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  return out;
}

}  // namespace vq::test
