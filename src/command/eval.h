// Internal side of the expression evaluator: start-up and shutdown of the variable table and the
// loader of the constant-table byte layout.
#pragma once

#include <cstddef>

namespace vq {

// Creates the variable table (51 buckets, case-sensitive) and presets it from the ConstantTable
// resource. The exported Eval functions call it on first use when start-up has not.
void EvalInit();

// Frees the variable table and every variable in it (the next use starts afresh).
void EvalShutdown();

// Defines a variable for every entry of a constant table in the ConstantTable byte layout, in
// order, and returns the number of entries read. Reading stops at the terminating entry or where
// the bytes run out; an entry cut short by the end of the bytes is not used.
size_t EvalLoadConstants(const unsigned char* data, size_t size);

}  // namespace vq
