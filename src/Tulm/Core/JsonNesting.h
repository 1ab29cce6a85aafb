#pragma once

#include <cstddef>
#include <string_view>

namespace Tulm {

// The deepest nesting of arrays and objects a JSON text from outside may have. Copying, comparing and converting a
// parsed document recurse once per level, so a file nested tens of thousands deep would overflow the stack.
constexpr size_t MaxJsonNesting = 512;

// Whether the text's arrays and objects nest no deeper than `limit`, counted outside strings without parsing. Text
// that is not JSON passes when it stays within the bound: the parser refuses it afterwards.
bool jsonNestingWithin(std::string_view text, size_t limit = MaxJsonNesting);

} // namespace Tulm
