#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The few file-system answers the assets need. They stand in for the studio's FileSystem helpers and behave the
// same, so that the assets can switch over to them unchanged. Any thread may call them.
namespace Tulm::Studio::IntegrationUI::AssetFiles {

// Exists, is a regular file (not a directory, FIFO or device, which a checksum would block on or read forever)
// and carries the owner-read bit. False on any error.
bool isFile(const std::filesystem::path& path);
// The standard CRC-32 (zlib's) of the file's bytes, read in 4,096-byte chunks up to `limit` bytes. 0 when the
// path is not a readable regular file; `readable` (when given) tells that case from an empty file.
uint32_t checksum(const std::filesystem::path& path, uint64_t limit, bool* readable = nullptr);
// The weakly canonical form of base / path; an empty base is the current directory.
std::filesystem::path resolve(const std::filesystem::path& path, const std::filesystem::path& base);
// The lexically relative path from the weakly canonical base to the weakly canonical absolute path.
std::filesystem::path relative(const std::filesystem::path& path, const std::filesystem::path& base);
// The extension without its dot, with ASCII letters lower-cased; "" when there is none.
std::string lowerExtension(const std::filesystem::path& path);

} // namespace Tulm::Studio::IntegrationUI::AssetFiles
