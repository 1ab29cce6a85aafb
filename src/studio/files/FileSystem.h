#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

// The editor's questions about files and its path arithmetic. Paths hold UTF-8. Every path text handed back for
// display, comparison or storing is Unicode NFC; files are opened with their own bytes (see `findOnDisk`).
//
// "Exists" means: the status (following links) is known, the file is there and its owner-read bit (0400) is set.
// Status errors count as false. Results that depend on the current directory follow it at the time of the call.
// Any thread may call these; they keep no state.
namespace Tulm::Studio::FileSystem {

using Path = std::filesystem::path;

bool exists(const Path& path);
bool existsCString(const char* path);
// `exists` and not a directory: regular files, links to files, devices, pipes and sockets pass.
bool isFile(const Path& path);
// `exists` and a regular file (links followed): never a FIFO or a device, which a reader would block on or read
// for ever. The files `checksum` reads.
bool isRegularFile(const Path& path);
bool fileExists(const Path& path);
bool isFileCString(const char* path);
// A directory (links followed) with its owner-read bit set.
bool isDirectory(const Path& path);
bool isDirectoryCString(const char* path);

Path toPath(const char* text);
Path toPath(const std::string& text);
std::string toString(const Path& path);
// The path's text in NFC.
std::string toUTF8String(const Path& path);
// The text in NFC; bytes that are not valid UTF-8 (or hold a zero byte) come back unchanged.
std::string normalizeUTF8(const std::string& text);

// The extension with its dot, NFC.
std::string extension(const Path& path);
// The extension without its dot, NFC, ASCII lower case; "" when there is none.
std::string lowerExtension(const Path& path);
std::string lowerExtensionString(const std::string& path);
// These four give the parts unchanged.
std::string extensionString(const Path& path);
std::string stemString(const Path& path);
std::string filenameString(const Path& path);
std::string parentPathString(const Path& path);

// parent / name.
Path sibling(const Path& path, const std::string& name);
std::string siblingString(const Path& path, const std::string& name);
// parent / (stem + suffix): the suffix takes the place of the extension (a/b.json, "_x" gives a/b_x).
Path stemSuffixed(const Path& path, const std::string& suffix);
std::string stemSuffixedString(const Path& path, const std::string& suffix);

// Weakly canonical base / path; an empty base means the current directory.
Path resolve(const Path& path, const Path& base = {});
std::string resolveString(const Path& path, const Path& base = {});
std::string absolute(const Path& path);
// The lexically relative path from the weakly canonical base (the current directory when empty) to the path.
Path relative(const Path& path, const Path& base = {});
std::string relativeString(const Path& path, const Path& base = {});

// A file the program carries, in NFC: first beside the executable, then in its share folder
// (<exe dir>/../share/velmora/). The current directory is searched last, and only when the environment sets
// VELMORA_DEVELOPER=1, so that files in whatever folder the user starts from never replace the program's own.
// "" when none passes `isFile`.
std::string findResource(const std::string& name);

// The CRC-32 of the file's first `limit` bytes, rounded up to whole 4,096-byte chunks (however the file is read,
// the result depends only on the limit). Only a readable regular file is read (`isRegularFile`, then again on the
// opened descriptor, which is opened without blocking): 0 for an empty file and for any other path; `failed`
// (when given) tells the two apart. Returns at once on a FIFO or a device.
uint64_t checksum(const Path& path, uint64_t limit = std::numeric_limits<uint64_t>::max(), bool* failed = nullptr);
// The file's size; 0 when the query fails.
uint64_t fileSize(const Path& path);

// Percent-encoding of every byte outside the RFC 3986 unreserved set, with lower-case hex digits.
std::string urlEncode(const std::string& text);
// "+" becomes a space, "%" with two hex digits becomes that byte; any other "%" stays as it is.
std::string urlDecode(const std::string& text);

// The name under which `path` is stored on disk: the path itself when it is there, else the entry of its parent
// folder whose NFC form equals the NFC form of the file name (a name stored decomposed, say from a Mac, behind a
// path kept in NFC); `path` unchanged when neither is found.
Path findOnDisk(const Path& path);

} // namespace Tulm::Studio::FileSystem
