// Saving a 400 MiB buffer after one edit in its middle with BufWrite (temporary file, fsync,
// rename, directory fsync, re-pointing the blocks), compared with `cp` of the same file and with
// `cp` followed by fsync (a save is durable, a plain cp is not) and with `dd conv=fsync`. Reports
// the times, their ratios and the peak resident memory of the process.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "ground/errors.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/text_change.h"
#include "store/block_store.h"
#include "support.h"

namespace {

constexpr int64_t kFileSize = 400LL << 20;

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  const std::string source = dir + "/save_source.txt";
  const std::string target = dir + "/save_target.txt";
  const std::string copy = dir + "/save_copy.txt";
  vq::bench::MakeLinesFile(source, kFileSize);

  // The file the buffer edits is a fresh copy of the source. The baselines copy that very file,
  // so that they read it in the same state as the save does: cp, and cp with the copy synced.
  // Every run starts with nothing dirty in the page cache, so that no run pays for the
  // write-back of the one before.
  const char* cpTarget[] = {"cp", source.c_str(), target.c_str(), nullptr};
  vq::bench::RunSeconds(cpTarget);
  unlink(copy.c_str());
  sync();
  const char* cp[] = {"cp", target.c_str(), copy.c_str(), nullptr};
  const double cpSeconds = vq::bench::RunSeconds(cp);
  unlink(copy.c_str());
  sync();
  const char* cpSync[] = {"sh",           "-c",         "cp \"$0\" \"$1\" && sync \"$1\"",
                          target.c_str(), copy.c_str(), nullptr};
  const double cpSyncSeconds = vq::bench::RunSeconds(cpSync);
  unlink(copy.c_str());
  sync();
  const std::string ddIn = "if=" + target;
  const std::string ddOut = "of=" + copy;
  const char* dd[] = {"dd",         ddIn.c_str(),  ddOut.c_str(), "bs=1M",
                      "conv=fsync", "status=none", nullptr};
  const double ddSeconds = vq::bench::RunSeconds(dd);
  unlink(copy.c_str());

  // The buffer: the target opened with BufEditFile, one insertion in its middle, BufWrite.
  setenv("VQTMP", dir.c_str(), 1);
  if (vq::Startup(vq::kStartBuffers) != 0) return 1;
  if (BufEditFile(target.c_str()) == nullptr) {
    std::printf("cannot open %s\n", target.c_str());
    return 1;
  }
  vq::CursorSetPos(vq::PosFromOffset(static_cast<int>(kFileSize / 2)), false);
  BufInsertStr("EDITED");

  sync();
  vq::bench::Stopwatch watch;
  const int result = BufWrite();
  const double saveSeconds = watch.seconds();
  if (result != 0) {
    std::printf("save failed\n");
    return 1;
  }
  struct stat st {};
  stat(target.c_str(), &st);
  std::printf("BufWrite, 400 MiB, one edit: %.3f s (%lld bytes)\n", saveSeconds,
              static_cast<long long>(st.st_size));
  std::printf("cp of the same file:         %.3f s  (save / cp = %.2f)\n", cpSeconds,
              saveSeconds / cpSeconds);
  std::printf("cp + sync of the copy:       %.3f s  (save / cp+sync = %.2f)\n", cpSyncSeconds,
              saveSeconds / cpSyncSeconds);
  std::printf("dd conv=fsync of the file:   %.3f s  (save / dd = %.2f)\n", ddSeconds,
              saveSeconds / ddSeconds);
  std::printf("peak resident memory:        %.1f MiB\n", vq::bench::PeakResidentMiB());
  vq::StartupShutdown();
  unlink(target.c_str());
  return 0;
}
