/*
 * Tests the whole string first, then compares each component between slashes, so "a..b" passes.
 */
#include "Tulm/Core/RelativePath.h"

namespace Tulm {

bool isContainedRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) {
        return false;
    }
    size_t at = 0;
    while (at <= path.size()) {
        // Without a further slash `find` gives npos, which becomes the text's end.
        const size_t end = std::min(path.find('/', at), path.size());
        if (path.substr(at, end - at) == "..") {
            return false;
        }
        at = end + 1;
    }
    return true;
}

} // namespace Tulm
