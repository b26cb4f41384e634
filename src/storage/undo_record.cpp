// The undo recorder's entry point: every change of a buffer is recorded through here. An observer
// may be installed as well (tests watch the kinds and data that the editing code passes).
#include "storage/undo_record.h"

#include "storage/undo_log.h"

namespace vq {
namespace {
UndoObserver g_observer = nullptr;
}  // namespace

void UndoRecord(int kind, const UndoData& data) {
  if (g_observer != nullptr) g_observer(kind, data);
  UndoRecordChange(kind, data);
}

void UndoSetObserver(UndoObserver observer) {
  g_observer = observer;
}

}  // namespace vq
