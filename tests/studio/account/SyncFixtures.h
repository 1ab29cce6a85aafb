#pragma once

// What the sync tests share: download lists written in the AR expansion's format (pretty-printed with four blanks,
// keys in order, the project file first), files of known bytes, and their CRC-32 from zlib.
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmoratest {

struct ListedFile {
    std::string path;
    uint32_t checksum = 0;
    uint64_t size = 0;
};

inline uint32_t zlibCrc(const std::string& bytes) {
    return uint32_t(::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `size` bytes that differ with the seed, written to `path` (folders made); their listing.
inline ListedFile writeBytes(const std::filesystem::path& folder, const std::string& relative, size_t size,
                             unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t k = 0; k < size; ++k) {
        bytes[k] = char((k * 131 + seed * 17 + (k >> 8)) & 0xff);
    }
    const std::filesystem::path path = folder / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return {relative, zlibCrc(bytes), bytes.size()};
}

// The list as the AR expansion's saver writes it.
inline void writeDownloadList(const std::filesystem::path& list, const std::vector<ListedFile>& files) {
    nlohmann::json assets = nlohmann::json::array();
    for (const ListedFile& f : files) {
        assets.push_back({{"checksum", f.checksum}, {"path", f.path}, {"size", f.size}});
    }
    std::ofstream(list, std::ios::binary) << nlohmann::json{{"assets", assets}}.dump(4);
}

// cmp(1) as the oracle of equal files.
inline bool sameFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string command = "cmp -s '" + a.string() + "' '" + b.string() + "'";
    return std::system(command.c_str()) == 0;
}

} // namespace velmoratest
