// Three-way merge: File 1 and File 2 are two revisions of a base text. The difference engine
// matches each revision against the base (crossed matches undone); a walk over the three texts
// then takes every change made in one revision only, writes a line both revisions inserted alike
// once, and writes both versions of a place the revisions changed differently between marker
// lines (a conflict block: File 1's lines, then File 2's; the base lines are not written).
//
// The walk keeps a cursor per text. A revision's state says how its current line relates to the
// current base line:
//   0  no lines left in the revision nor in the base
//   1  matched to the current base line (unchanged here)
//   2  matched to no base line (inserted); also a line matched to a base line already passed,
//      which no comparison with crossed matches undone leaves, so the walk cannot stall
//   3  matched to a later base line (the current base line was deleted or changed), or no lines
//      left in the revision while the base has some
// Lines are written exactly as stored, line ends included.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "compare/diff_engine.h"
#include "compare/merge_output.h"
#include "storage/buffer.h"
#include "velquill/command.h"
#include "velquill/compare.h"

namespace vq::compare {
namespace {

struct Revision {
  unsigned index = 0;
  int line = 1;
  int count = 0;
  int state = 0;
  bool stale = true;
};

class MergeWalk {
 public:
  MergeWalk(MergeOutput& out, const char* marker, const char* names[3], const char* descs[3])
      : out_(out), marker_(marker) {
    for (int k = 0; k < 3; ++k) {
      names_[k] = names[k];
      descs_[k] = descs[k] != nullptr && *descs[k] != '\0' ? descs[k] : nullptr;
    }
    baseCount_ = DiffQRefLines();
    for (unsigned k = 0; k < 2; ++k) {
      rev_[k].index = k;
      rev_[k].count = DiffQTgtLines(k);
    }
  }

  int Run() {
    Revision& f1 = rev_[0];
    Revision& f2 = rev_[1];
    for (;;) {
      Refresh(f1, base_);
      Refresh(f2, base_);
      const int s1 = f1.state;
      const int s2 = f2.state;
      if (s1 == 0 && s2 == 0) return conflicts_;
      if (s1 == 1 && s2 == 1) {
        WriteLine(f1);
        AdvanceBase(base_);
        Advance(f1);
        Advance(f2);
      } else if ((s1 == 0 || s1 == 3) && s2 == 1) {
        AdvanceBase(base_);
        f1.stale = true;
        Advance(f2);
      } else if (s1 == 1 && (s2 == 0 || s2 == 3)) {
        AdvanceBase(base_);
        Advance(f1);
        f2.stale = true;
      } else if ((s1 == 0 || s1 == 3) && (s2 == 0 || s2 == 3)) {
        AdvanceBase(base_);
        f1.stale = f2.stale = true;
      } else if (s1 == 2 && (s2 == 0 || s2 == 1)) {
        WriteLine(f1);
        Advance(f1);
      } else if ((s1 == 0 || s1 == 1) && s2 == 2) {
        WriteLine(f2);
        Advance(f2);
      } else if (s1 == 2 && s2 == 2 && SameLine(f1, f2)) {
        WriteLine(f1);
        Advance(f1);
        Advance(f2);
      } else {
        Conflict();
      }
    }
  }

 private:
  void Refresh(Revision& r, int base) {
    if (!r.stale) return;
    r.stale = false;
    if (r.line > r.count) {
      r.state = base > baseCount_ ? 0 : 3;
      return;
    }
    const int match = TgtMatchUnguarded(r.line, r.index);
    if (match == 0 || match < base) {
      r.state = 2;
    } else {
      r.state = match == base ? 1 : 3;
    }
  }
  void AdvanceBase(int& base) {
    if (base <= baseCount_) ++base;
  }
  void Advance(Revision& r) {
    if (r.line <= r.count) {
      ++r.line;
      r.stale = true;
    }
  }
  bool SameLine(const Revision& a, const Revision& b) {
    return TgtEntryUnguarded(a.line, a.index) == TgtEntryUnguarded(b.line, b.index);
  }
  void WriteLine(const Revision& r) {
    const int length = CopyTgtLineUnguarded(r.line, r.index, scratch_);
    out_.Write(scratch_, static_cast<size_t>(length));
  }
  void WriteMarker(const char* format, int k) {
    char head[64];
    const int n = k < 0
                      ? std::snprintf(head, sizeof head, format, static_cast<unsigned>(conflicts_))
                      : std::snprintf(head, sizeof head, format, k + 0);
    std::string line = marker_;
    line.append(head, static_cast<size_t>(n));
    out_.Write(line.data(), line.size());
  }
  // "<name>(<desc>)" or "<name>", then CR-LF.
  void WriteName(int k) {
    std::string text = names_[k];
    if (descs_[k] != nullptr) text += std::string("(") + descs_[k] + ")";
    text += "\r\n";
    out_.Write(text.data(), text.size());
  }

  void Conflict() {
    ++conflicts_;
    Revision& f1 = rev_[0];
    Revision& f2 = rev_[1];
    int snapBase = base_;
    Revision snap = f2;
    WriteMarker(" Conflict %u - Base File: ", -1);
    WriteName(0);
    WriteMarker(" File %d: ", 1);
    WriteName(1);
    for (bool done = false; !done;) {
      Refresh(f1, base_);
      Refresh(f2, base_);
      const int s1 = f1.state;
      const int s2 = f2.state;
      if ((s1 == 0 && s2 != 2) || (s1 == 1 && (s2 == 0 || s2 == 1)) ||
          (s1 == 3 && (s2 == 0 || s2 == 3))) {
        done = true;
      } else if (s2 == 2 && s1 != 2) {
        Advance(f2);
      } else if (s1 == 1 && s2 == 3) {
        WriteLine(f1);
        AdvanceBase(base_);
        Advance(f1);
        f2.stale = true;
      } else if (s1 == 2 && s2 != 2) {
        WriteLine(f1);
        Advance(f1);
      } else if (s1 == 2 && s2 == 2) {
        if (SameLine(f1, f2)) {
          done = true;
        } else {
          WriteLine(f1);
          Advance(f1);
          Advance(f2);
        }
      } else {  // s1 == 3, s2 == 1
        AdvanceBase(base_);
        Advance(f2);
        f1.stale = true;
      }
    }
    WriteMarker(" File %d: ", 2);
    WriteName(2);
    snap.stale = true;
    while (snap.line < f2.line) {
      Refresh(snap, snapBase);
      if (snap.state == 3) {
        AdvanceBase(snapBase);
        snap.stale = true;
        continue;
      }
      if (snap.state == 1) AdvanceBase(snapBase);
      WriteLine(snap);
      Advance(snap);
    }
    const std::string end = marker_ + " End Conflict\r\n";
    out_.Write(end.data(), end.size());
  }

  MergeOutput& out_;
  std::string marker_;
  const char* names_[3];
  const char* descs_[3];
  int baseCount_ = 0;
  int base_ = 1;
  Revision rev_[2];
  int conflicts_ = 0;
  char scratch_[BLOCK_SIZE];
};

// The options of a text for the difference engine: a buffer, or a file read from disk.
int BaseOptions(int isBuffer) {
  return isBuffer ? 0 : DIFF_FILE_ONLY;
}
int RevisionOptions(int isBuffer) {
  return DIFF_UNDO_CROSSED | (isBuffer ? 0 : DIFF_FILE_ONLY);
}

}  // namespace
}  // namespace vq::compare

using namespace vq;
using namespace vq::compare;

int Merge(const char* base, int baseIsBuffer, const char* baseDesc, const char* file1,
          int file1IsBuffer, const char* file1Desc, const char* file2, int file2IsBuffer,
          const char* file2Desc, const char* output, const char* marker) {
  if (output == nullptr || *output == '\0' || base == nullptr || file1 == nullptr ||
      file2 == nullptr)
    return -1;
  if (marker == nullptr) marker = "";
  WaitCursor wait;
  MergeOutput out;
  if (!out.Open(output)) return -1;
  if (DiffBegin(base, baseDesc, BaseOptions(baseIsBuffer), 2) != 0) return -1;
  struct EndDiff {
    ~EndDiff() { DiffEnd(); }
  } endDiff;
  if (DiffFile(file1, file1Desc, RevisionOptions(file1IsBuffer), 0) != 0 ||
      DiffFile(file2, file2Desc, RevisionOptions(file2IsBuffer), 1) != 0)
    return -1;
  const char* names[3] = {base, file1, file2};
  const char* descs[3] = {baseDesc, file1Desc, file2Desc};
  int conflicts = -1;
  {
    auto walk = std::make_unique<MergeWalk>(out, marker, names, descs);
    if (!RunGuarded([&] { conflicts = walk->Run(); })) return -1;
  }
  DiffEnd();  // the texts' files are let go before the output may replace one of them
  return out.Commit() ? conflicts : -1;
}
