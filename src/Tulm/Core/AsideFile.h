#pragma once

#include "Tulm/Core/ReplaceFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Tulm {

// A file written in pieces beside its path and renamed over it once whole (`replaceFile` writes bytes held in
// memory through it): a reader sees the old file or the new one, never a part, and a failure at any step removes
// the file beside and leaves the old one as it was. Keeps the CRC-32 of the bytes written. Not copyable; one
// thread.
class AsideFile {
public:
    AsideFile() = default;
    ~AsideFile();
    AsideFile(const AsideFile&) = delete;
    AsideFile& operator=(const AsideFile&) = delete;

    // Creates the file beside the path; false (result().failure CREATE_ASIDE) when it cannot.
    bool open(const std::string& path, FileMode mode);
    // Appends the bytes; false once any write has failed, the later ones ignored.
    bool write(std::string_view bytes);
    // Sets the permissions, flushes to disk, closes and renames over the path; on failure the file beside goes.
    // A cache that can fetch its files again passes `durable` false: no flush to disk, the rename alone.
    bool commit(bool durable = true);
    // Removes the file beside, when the content turned out not to be worth writing.
    void discard();

    const FileReplaced& result() const { return outcome; }
    // The errno of the first step that failed, 0 while none has.
    int error() const { return failure ? failure : outcome.error; }
    uint32_t crc() const { return checksum; }

private:
    std::string path;
    FileMode mode = FileMode::KEEP;
    FileReplaced outcome;
    int fd = -1;
    int failure = 0;
    uint32_t checksum = 0;
};

} // namespace Tulm
