// Shared test helpers: a reporter that records what the editor would show, and a fixture that
// starts every test from freshly reset error traps.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ground/errors.h"

namespace vq::test {

struct Report {
  ReportKind kind;
  uint16_t code;
  std::string text;
};

// Installs itself as the reporter for its lifetime and records every report.
class RecordingReporter {
 public:
  RecordingReporter();
  ~RecordingReporter();
  const std::vector<Report>& reports() const { return reports_; }
  void clear() { reports_.clear(); }
  std::vector<uint16_t> codes() const;

 private:
  static void Record(ReportKind kind, uint16_t code, const char* text);
  ErrReporter previous_;
  std::vector<Report> reports_;
};

// Resets the trap tables before each test and records reports.
class TrapFixture : public ::testing::Test {
 protected:
  TrapFixture() { ErrTrapInit(); }
  RecordingReporter reporter_;
};

// A fresh empty directory under the system temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes bytes to a file, replacing it.
void WriteFile(const std::string& path, const std::string& bytes);
// Reads a whole file.
std::string ReadFile(const std::string& path);

// What a program wrote to the terminal whose master side is `master`, collected until `ms`
// milliseconds pass without more.
std::string DrainTerminal(int master, int ms);

}  // namespace vq::test
