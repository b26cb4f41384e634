// Dialogs (being written).
#include "platform/internal.h"
namespace vq::platform::detail {
void DialogReset() {}
void RegisterDialogClasses() {}
}  // namespace vq::platform::detail
