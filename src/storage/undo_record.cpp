// The undo recorder's entry point. The undo log is not kept yet: a record only reaches the
// observer, if one is installed.
#include "storage/undo_record.h"

namespace vq {
namespace {
UndoObserver g_observer = nullptr;
}  // namespace

void UndoRecord(int kind, const UndoData& data) {
  if (g_observer != nullptr) g_observer(kind, data);
}

void UndoSetObserver(UndoObserver observer) {
  g_observer = observer;
}

}  // namespace vq
