#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tulm::Base64 {

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks). Document object identifiers are written this
// way. Any thread may call these.
std::string encode(const void* bytes, size_t length);

// Decodes until the first character outside the alphabet ("=" included); incomplete trailing bits are dropped.
// Never fails: an empty or invalid text gives fewer bytes.
std::vector<uint8_t> decode(std::string_view text);

// Decodes into `out` only when the text gives exactly `size` bytes (a uuid's 16, say); false, leaving `out` as it
// was, otherwise.
bool decodeExactly(std::string_view text, uint8_t* out, size_t size);

} // namespace Tulm::Base64
