#pragma once

#include <cstddef>

namespace Tulm {

// Writes every byte to the open file, going on after interrupted and partial writes; false (errno set, ENOSPC for
// a write that took nothing) once the file refused. Any thread.
bool writeAll(int fd, const void* data, size_t length);

} // namespace Tulm
