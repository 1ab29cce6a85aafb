/*
 * Answers questions about files, does path arithmetic, and holds the checksum and URL text
 * conversions. The status tests go through statusOf, and the resolving functions through
 * weaklyCanonical; both use error codes instead of exceptions, so a failed query becomes an
 * ordinary value. Names that are compared or handed out as UTF-8 pass through normalizeUTF8, while
 * the original bytes are kept for opening files. Many functions are thin variants of another one
 * that take or return plain strings, so a change of behaviour belongs in the one they call.
 */
#include "studio/files/FileSystem.h"

#include "Tulm/Core/Crc32.h"
#include "studio/files/PlatformServices.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace Tulm::Studio::FileSystem {

namespace fs = std::filesystem;

namespace {

constexpr const char* SHARE_FOLDER = "../share/velmora";
// Changing CHUNK moves the point where a limited checksum stops and so changes its result;
// READ_SIZE affects just the size of the reads.
constexpr uint64_t CHUNK = 4096;
constexpr uint64_t READ_SIZE = 1 << 20;

// The status with links followed; type "none" stands for any failed query.
fs::file_status statusOf(const Path& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    return ec ? fs::file_status(fs::file_type::none) : status;
}

// Looks at the owner's permission bit, not at what this process may do, so opening the file can
// still fail afterwards.
bool ownerReadable(const fs::file_status& status) {
    return (status.permissions() & fs::perms::owner_read) != fs::perms::none;
}

bool present(const fs::file_status& status) {
    // The type has to be tested as well: a file_status built without permissions holds
    // perms::unknown, which has all bits set and would pass ownerReadable.
    return status.type() != fs::file_type::none && status.type() != fs::file_type::not_found &&
           status.type() != fs::file_type::unknown && ownerReadable(status);
}

Path currentDirectory() {
    std::error_code ec;
    Path cwd = fs::current_path(ec);
    return ec ? Path() : cwd;
}

// Resolves links in the part of the path that exists and tidies the rest by text. If that fails,
// the whole path is tidied by text alone: "a/../b" becomes "b" without a look at the disk.
Path weaklyCanonical(const Path& path) {
    std::error_code ec;
    Path result = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : result;
}

// Gives 0 to 15, or -1 for a character that is no hex digit; callers must test for that before
// using the value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

bool exists(const Path& path) {
    return present(statusOf(path));
}
bool existsCString(const char* path) {
    // The namespace has to be written out: a Path argument also brings in std::filesystem::exists,
    // and the plain call would be ambiguous.
    return path && FileSystem::exists(Path(path));
}

bool isFile(const Path& path) {
    // Both tests use one status, so they describe the file at the same moment.
    const fs::file_status status = statusOf(path);
    return present(status) && status.type() != fs::file_type::directory;
}
bool fileExists(const Path& path) {
    return isFile(path);
}
bool isRegularFile(const Path& path) {
    const fs::file_status status = statusOf(path);
    return present(status) && status.type() == fs::file_type::regular;
}
bool isFileCString(const char* path) {
    return path && isFile(Path(path));
}

bool isDirectory(const Path& path) {
    const fs::file_status status = statusOf(path);
    return status.type() == fs::file_type::directory && ownerReadable(status);
}
bool isDirectoryCString(const char* path) {
    return path && isDirectory(Path(path));
}

Path toPath(const char* text) {
    return text ? Path(text) : Path();
}
Path toPath(const std::string& text) {
    return Path(text);
}
std::string toString(const Path& path) {
    return path.string();
}
std::string toUTF8String(const Path& path) {
    return normalizeUTF8(path.string());
}
std::string normalizeUTF8(const std::string& text) {
    // GLib normalises only valid UTF-8: on other bytes (a Latin-1 name, a decoded "%E9") it reads past the end and
    // can even turn an overlong sequence into "/". Such names, and names with a zero byte, stay as their bytes.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return text;
    }
    // Validation with an explicit length refuses zero bytes, so c_str cannot cut short a text that
    // gets here.
    return TulmStudio_PrecomposeUTF8(text.c_str());
}

std::string extension(const Path& path) {
    return normalizeUTF8(path.extension().string());
}

// Takes the last extension: "a.tar.GZ" gives "gz", and ".profile" gives "" because a leading dot
// starts a name, not an extension.
std::string lowerExtension(const Path& path) {
    std::string ext = extension(path);
    if (!ext.empty() && ext[0] == '.') {
        ext.erase(0, 1);
    }
    // Compares with ASCII ranges by hand, so the result does not depend on the locale and the
    // bytes of multi-byte characters stay as they are.
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ext;
}
std::string lowerExtensionString(const std::string& path) {
    return lowerExtension(Path(path));
}

std::string extensionString(const Path& path) {
    return path.extension().string();
}
std::string stemString(const Path& path) {
    return path.stem().string();
}
std::string filenameString(const Path& path) {
    return path.filename().string();
}
std::string parentPathString(const Path& path) {
    return path.parent_path().string();
}

Path sibling(const Path& path, const std::string& name) {
    return path.parent_path() / name;
}
std::string siblingString(const Path& path, const std::string& name) {
    return sibling(path, name).string();
}

// The stem loses the last extension alone: "a/b.tar.gz" with "_x" gives "a/b.tar_x".
Path stemSuffixed(const Path& path, const std::string& suffix) {
    return path.parent_path() / (path.stem().string() + suffix);
}
std::string stemSuffixedString(const Path& path, const std::string& suffix) {
    return stemSuffixed(path, suffix).string();
}

Path resolve(const Path& path, const Path& base) {
    const Path from = base.empty() ? currentDirectory() : base;
    // An absolute path replaces the base here, as the "/" operator of paths does.
    return weaklyCanonical(from / path);
}
std::string resolveString(const Path& path, const Path& base) {
    return resolve(path, base).string();
}
std::string absolute(const Path& path) {
    return resolve(path).string();
}

// Both sides are resolved first, so links and ".." cannot hide a shared beginning. From base /a/d
// the path /a/b/c becomes "../b/c"; where no relative form exists the result is empty.
Path relative(const Path& path, const Path& base) {
    const Path from = weaklyCanonical(base.empty() ? currentDirectory() : resolve(base));
    return resolve(path).lexically_relative(from);
}
std::string relativeString(const Path& path, const Path& base) {
    return FileSystem::relative(path, base).string();
}

std::string findResource(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    std::vector<Path> candidates;
    const std::string exeDir = TulmStudio_GetExecutableDirectory();
    // An unknown executable directory must add no candidates: an empty path joined with the name
    // is the bare name, which would be looked up in the current directory.
    if (!exeDir.empty()) {
        candidates.push_back(Path(exeDir) / name);
        candidates.push_back(Path(exeDir) / SHARE_FOLDER / name);
    }
    const char* developer = std::getenv("VELMORA_DEVELOPER");
    if (developer && std::strcmp(developer, "1") == 0) {
        candidates.push_back(Path(name));
    }
    // The order of the list is the order of preference, since the first file found wins.
    for (const Path& candidate : candidates) {
        if (isFile(candidate)) {
            return toUTF8String(candidate);
        }
    }
    return {};
}

uint64_t checksum(const Path& path, uint64_t limit, bool* failed) {
    // Failure is assumed from the start, so the early returns need not report it; the flag is
    // cleared once the whole read has succeeded.
    if (failed) {
        *failed = true;
    }
    if (!isRegularFile(path)) {
        return 0;
    }
    // Without blocking: the path may have been swapped for a FIFO since the test, whose open would wait for a
    // writer. The opened descriptor is checked again, and only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return 0;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return 0;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The limit counts whole 4 KiB chunks; reading in larger pieces up to that rounded limit gives the same sum.
    const uint64_t end = limit > std::numeric_limits<uint64_t>::max() - (CHUNK - 1)
                             ? std::numeric_limits<uint64_t>::max()
                             : (limit + CHUNK - 1) / CHUNK * CHUNK;
    // A small file needs no full-size buffer (most assets are small, and an import reads thousands); one chunk
    // more than the file leaves room to see its end, or its growth, in the same read. Not zeroed: read fills it.
    const uint64_t fileChunks = (static_cast<uint64_t>(std::max<off_t>(info.st_size, 0)) / CHUNK + 1) * CHUNK;
    // A file of 10,000 bytes gets 3 chunks, 12,288 bytes; large files stay at the 1 MiB of
    // READ_SIZE.
    const size_t bufferSize = static_cast<size_t>(std::min<uint64_t>(READ_SIZE, fileChunks));
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[bufferSize]);
    uint32_t crc = 0;
    uint64_t total = 0;
    bool readError = false;
    // With a limit of 5,000, end is 8,192. A limit of 0 reads nothing and succeeds with 0. A limit
    // too near the maximum to be rounded up without overflow stands for the maximum.
    while (total < end) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(bufferSize, end - total));
        const ssize_t got = ::read(fd, buffer.get(), want);
        if (got < 0) {
            // A signal interrupted the read before it delivered anything, so it is simply
            // repeated.
            if (errno == EINTR) {
                continue;
            }
            readError = true;
            break;
        }
        if (got == 0) {
            break;
        }
        // The sum so far is fed back in, so short reads change where the pieces end but not the
        // result.
        crc = Tulm::crc32(crc, buffer.get(), static_cast<uint64_t>(got));
        total += static_cast<uint64_t>(got);
    }
    ::close(fd);
    // A read error (not the end of the file) leaves the sum incomplete.
    if (readError) {
        return 0;
    }
    if (failed) {
        *failed = false;
    }
    return crc;
}

uint64_t fileSize(const Path& path) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    // On an error file_size returns the largest value, not 0, so the error code decides. A result
    // of 0 can therefore mean an empty file or a failed query.
    return ec ? 0 : static_cast<uint64_t>(size);
}

// Works byte by byte: a space becomes "%20", "/" becomes "%2f", and a two-byte character becomes
// two escapes.
std::string urlEncode(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, a byte from 0x80 up would be negative and c >> 4 would index
        // before the digits.
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0xF]);
        }
    }
    return out;
}

std::string urlDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // urlEncode writes a real plus sign as "%2b", so its output is not changed by this rule.
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // Only a complete pair decodes: "%4G" stays as it is instead of swallowing the "G".
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            // Skips the two digits just used; the loop steps past the "%". For "%41" the byte is 4
            // * 16 + 1 = 65, "A".
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

Path findOnDisk(const Path& path) {
    std::error_code ec;
    // Asks about the entry itself without following links, so a link whose target is gone still
    // counts as stored under this name.
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec) {
        return path;
    }
    // Walk the components, replacing each missing one by the directory entry with the same NFC form.
    Path found;
    for (const Path& part : path) {
        Path next = found / part;
        ec.clear();
        // An exact match is taken first; a folder is listed just for a component that is not there
        // as written.
        if (fs::symlink_status(next, ec).type() == fs::file_type::not_found || ec) {
            const std::string wanted = normalizeUTF8(part.string());
            bool matched = false;
            ec.clear();
            // A relative path starts with nothing found yet, so its first component is searched in
            // the current directory. The result is still built from found and stays relative.
            const Path folder = found.empty() ? Path(".") : found;
            // A folder that cannot be opened or read ends the loop through the error code and
            // counts as no match.
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const Path entry = it->path().filename();
                if (normalizeUTF8(entry.string()) == wanted) {
                    next = found / entry;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                // One unmatched component gives back the original path, not a half-corrected one.
                return path;
            }
        }
        found = next;
    }
    return found;
}

} // namespace Tulm::Studio::FileSystem
