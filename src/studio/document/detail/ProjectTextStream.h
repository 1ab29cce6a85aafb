#pragma once

#include <cstdint>
#include <string>

namespace Tulm {
class AsideFile;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

class Project;

// The project's record as the file's text, indented by four, byte for byte what dumping the whole ordered
// document gives, but built a record at a time: the document without the layers' items is made first, then each
// item record is written out in its place and let go. Without a file the text goes to `text`; with one, `text`
// is the buffer drained into it. False when no writer is registered or a write to the file failed.
bool streamProjectText(const Project& project, std::string& text, Tulm::AsideFile* file);
// The CRC-32 of the text `streamProjectText` makes now, with the assets' checksums as they hold them (their files
// are not read again), made a piece at a time and never held whole; false as there.
bool streamProjectChecksum(const Project& project, uint32_t& crc);

} // namespace Tulm::Studio::IntegrationUI
