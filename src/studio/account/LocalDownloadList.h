#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// The download list the AR expansion writes beside every saved project ("<stem>.download.asset": {"assets":
// [{"path", "checksum", "size"}]}, the project file first), as the sync reads it: upload offers its files, a
// replacing download keeps the files it shows current. The sync never writes it. Sizes keep 64 bits: a size the
// list holds wrapped to 32 bits is taken whole from the listed file beside it when that file's size wraps to it.
// Any thread.
class LocalDownloadList {
public:
    struct Item {
        std::string path;      // relative to the project's folder, as listed
        uint32_t checksum = 0; // CRC-32
        uint64_t size = 0;
    };
    enum Status : int { Read = 0, Missing = 1, Unreadable = 2 };

    // The list's file beside a project file.
    static std::string pathOf(const std::string& projectFile);

    // Reads the list at `path`. Missing: no readable file there (nothing in `items`). Unreadable: the file is not
    // such a list (not JSON, no "assets" array, or too large); nothing in `items`. Read: every item in order,
    // except those without a string "path", a 32-bit "checksum" or a 64-bit "size", which are counted in
    // `skipped`. Never throws; logs what it could not read.
    static Status read(const std::string& path, std::vector<Item>& items, size_t* skipped = nullptr);
};

} // namespace Tulm::Studio::IntegrationUI
