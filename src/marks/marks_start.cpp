// Start-up and reset of the marks subsystem, in the order its parts depend on each other.
#include "marks/marks_start.h"

#include "marks/marks_internal.h"

namespace vq {

void MarksInit() {
  marks::MarksStart();
  marks::SelectionsStart();
  marks::ScrapStart();
}

void MarksShutdown() {
  marks::ScrapReset();
  marks::SelectionsReset();
  marks::MarksReset();
}

}  // namespace vq
