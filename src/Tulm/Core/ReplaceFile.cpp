/*
 * Leaves the steps to an `AsideFile` and returns its result, also when the open failed.
 */
#include "Tulm/Core/ReplaceFile.h"

#include "Tulm/Core/AsideFile.h"

namespace Tulm {

FileReplaced replaceFile(const std::string& path, std::string_view bytes, FileMode mode) {
    AsideFile file;
    if (file.open(path, mode)) {
        file.write(bytes);
        file.commit();
    }
    return file.result();
}

} // namespace Tulm
