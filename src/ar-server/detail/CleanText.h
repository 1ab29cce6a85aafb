#pragma once

#include <cstddef>
#include <string_view>

namespace Tulm::ArServer {

// Text a client may have stored: well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF),
// without NUL, and at most `limit` bytes. Anything else is refused before it reaches the database, where the
// answers' JSON writer, and every later reader, would meet it.
bool isCleanText(std::string_view text, size_t limit);

} // namespace Tulm::ArServer
