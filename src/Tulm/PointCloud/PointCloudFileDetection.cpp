#include "Tulm/PointCloud/PointCloudFileDetection.h"

#include "Tulm/PointCloud/PCDHeader.h"
#include "Tulm/PointCloud/PLYHeader.h"
#include "Tulm/PointCloud/PointCloudFileFormat.h"
#include "Tulm/PointCloud/PointCloudFileInput.h"

#include <string>
#include <vector>

namespace Tulm::PointCloudFileFormat {

namespace {

constexpr uint64_t FORMAT_LINE_LIMIT = 256;
constexpr uint64_t FIRST_LINE_LIMIT = 64 * 1024;

} // namespace

bool checkHeader(const char* path) {
    const std::string_view extension = extensionOf(path ? path : "");
    if (extension == "pcd") {
        return checkPCDHeader(path);
    }
    if (extension == "ply") {
        return checkPLYHeader(path);
    }
    return false;
}

uint8_t detect(const char* path) {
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
        const std::vector<std::string> words = readTokens(file->stream(), comment);
        if (!words.empty() && words[0] == key) {
            if (words.size() < 2) {
                return NONE;
            }
            std::string word = words[1];
            for (char& c : word) {
                if (c >= 'A' && c <= 'Z') {
                    c = static_cast<char>(c - 'A' + 'a');
                }
            }
            return dataFormatOf(word);
        }
        if (words.empty() || file->position() >= FORMAT_LINE_LIMIT) {
            return NONE;
        }
    }
}

} // namespace Tulm::PointCloudFileFormat
