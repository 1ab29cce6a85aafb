/*
 * Decides whether a path is a PCD or PLY file, and finds the storage form its header names. The
 * extension picks the header check; only a file that passes is opened again and read line by line
 * up to its format word.
 */
#include "Tulm/PointCloud/PointCloudFileDetection.h"

#include "Tulm/PointCloud/PCDHeader.h"
#include "Tulm/PointCloud/PLYHeader.h"
#include "Tulm/PointCloud/PointCloudFileFormat.h"
#include "Tulm/PointCloud/PointCloudFileInput.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Tulm::PointCloudFileFormat {

namespace {

constexpr uint64_t FIRST_LINE_LIMIT = 64 * 1024;

} // namespace

bool checkHeader(const char* path) {
    // Chosen by its extension, a file's header is read whole.
    const std::string_view extension = extensionOf(path ? path : "");
    if (extension == "pcd") {
        return checkPCDHeader(path, HeaderScope::WHOLE);
    }
    if (extension == "ply") {
        return checkPLYHeader(path, HeaderScope::WHOLE);
    }
    return false;
}

uint8_t detect(const char* path) {
    // This also turns away a null path and other extensions, so below here the path is either
    // "pcd" or "ply".
    if (!checkHeader(path)) {
        return NONE;
    }
    const auto file = Impl::PointCloudFileInput::open(path, "detect");
    if (!file) {
        return NONE;
    }
    std::streambuf* buffer = file->stream().rdbuf();
    for (uint64_t n = 0;; ++n) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof() || n >= FIRST_LINE_LIMIT) {
            return NONE;
        }
        if (c == '\n') {
            break;
        }
    }
    const bool pcd = extensionOf(path) == "pcd";
    const std::string_view comment = pcd ? "#" : "comment";
    const std::string_view key = pcd ? "DATA" : "format";
    for (;;) {
        // The large skip limit replaces the default of 512 bytes, so a long block of comments does
        // not hide the format line.
        std::vector<std::string> words = readTokens(file->stream(), comment, nullptr, HEADER_BYTES_LIMIT);
        // Adjacent blanks give empty words; without them "DATA  binary" has its format at index 1.
        words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
        if (!words.empty() && words[0] == key) {
            if (words.size() < 2) {
                return NONE;
            }
            std::string word = words[1];
            // The table behind `dataFormatOf` matches exact lower case, so "ASCII" has to become
            // "ascii" first.
            for (char& c : word) {
                if (c >= 'A' && c <= 'Z') {
                    c = static_cast<char>(c - 'A' + 'a');
                }
            }
            return pcd ? dataFormatOf(word) : plyDataFormatOf(word);
        }
        if (file->position() >= HEADER_BYTES_LIMIT || !file->stream().good()) {
            return NONE;
        }
    }
}

} // namespace Tulm::PointCloudFileFormat
