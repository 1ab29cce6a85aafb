#pragma once

#include <cstdint>
#include <span>

namespace Tulm::Coord {

// A read-only SQLite VFS that serves database images held in memory (embedded in the program) under fixed file
// names, in place, without copying them. It is registered as a non-default VFS, so every other SQLite use keeps the
// ordinary file VFS. The temporary files SQLite needs for sorting go to the default VFS. Any thread may call it.
class EmbeddedVfs {
public:
    static constexpr const char* kName = "velmora-embedded";

    // Serves `image` under `path` from now on (the image must outlive the process' use of SQLite). Registers the
    // VFS on first use. False when SQLite refuses the registration or the image is empty.
    static bool serve(const char* path, std::span<const uint8_t> image);
};

} // namespace Tulm::Coord
