#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace g2g {

class GltfData;

// The binary glTF container: a 12-byte header, the JSON chunk (compact, padded with blanks to 4 bytes) and the
// BIN chunk with the buffer. Lists that would be empty are left out, and so are the buffer and its chunk when
// the buffer holds no byte: glTF allows neither an empty list nor a buffer of no length.
std::ostream& WriteGlb(std::ostream& stream, const GltfData& data);

// Writes the bytes beside the path, flushes them to disk and renames the file over the path, keeping the
// permissions of the file it replaces. False with the reason in `error` when any step fails; the file that was
// there is then left as it was.
bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error);

} // namespace g2g
