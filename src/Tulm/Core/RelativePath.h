#pragma once

#include <string_view>

namespace Tulm {

// Whether a path that came from outside (a server's answer, a list in a project folder) names a place below the
// folder it is taken against: not empty, not absolute, no ".." component, no NUL byte. A lexical test only: links
// on the way are for whoever opens the path to refuse. Any thread may call it.
bool isContainedRelativePath(std::string_view path);

} // namespace Tulm
