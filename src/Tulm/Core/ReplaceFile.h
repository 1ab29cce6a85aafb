#pragma once

#include <string>
#include <string_view>

namespace Tulm {

// How the file `replaceFile` writes is made: it keeps the permissions of the file it replaces (a new one gets
// the usual ones under the process's mask), or it is private to the user whatever was there.
enum class FileMode { KEEP, PRIVATE };

// Where `replaceFile` stopped and why: `error` is the errno of the step that failed, `aside` the file it wrote
// beside the path.
struct FileReplaced {
    enum Failure { NONE, CREATE_ASIDE, WRITE };
    Failure failure = NONE;
    int error = 0;
    std::string aside;
    explicit operator bool() const { return failure == NONE; }
};

// Writes the bytes to a new file beside the path, flushes them to disk and renames it over the path, so that a
// reader sees the old file or the new one and never a part. When any step fails the file beside is removed and
// the one that was there is left as it was. A link at the path is replaced, not followed. Any thread may call it.
FileReplaced replaceFile(const std::string& path, std::string_view bytes, FileMode mode);

} // namespace Tulm
