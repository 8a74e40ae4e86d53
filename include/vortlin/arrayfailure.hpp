// What a library procedure tells its caller when a work array sized at run
// time cannot be had.
//
// An array's size in bytes must fit in 32 bits and its memory must be had.
// When either fails the caller's handler is told which. The program's handler
// ends the run; one that returns (a lambda may keep what it was told) lets
// the library go on with not-a-number results.
#pragma once

#include <functional>

namespace vortlindrag {

enum class ArrayFailure { sizeoverflow, outofmemory };
using ArrayFailureHandler = std::function<void(ArrayFailure)>;

}  // namespace vortlindrag
