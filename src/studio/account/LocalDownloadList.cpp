#include "studio/account/LocalDownloadList.h"

#include "studio/files/FileSystem.h"

#include "Tulm/Core/JsonNesting.h"
#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace Tulm::Studio::IntegrationUI {

namespace {

// A list names a project's files, a few hundred bytes each: far below this.
constexpr uint64_t kLimit = uint64_t(64) << 20;

// The AR expansion writes sizes of 4 GiB and more wrapped to 32 bits (the clients' format). A listed file beside
// the list whose size wraps to the listed one has its whole size back, so that a large asset that did not change is
// neither offered again nor fetched again. Only paths that stay below the folder are looked at.
uint64_t wholeSize(const std::filesystem::path& folder, const std::string& listed, uint64_t size) {
    if (size > UINT32_MAX) {
        return size;
    }
    const std::filesystem::path relative = FileSystem::toPath(listed);
    if (relative.empty() || relative.is_absolute()) {
        return size;
    }
    for (const auto& part : relative) {
        if (part == "..") {
            return size;
        }
    }
    std::error_code error;
    const std::filesystem::path file = folder / relative;
    if (!std::filesystem::is_regular_file(file, error)) {
        return size;
    }
    const uint64_t onDisk = std::filesystem::file_size(file, error);
    return !error && onDisk > UINT32_MAX && (onDisk & UINT32_MAX) == size ? onDisk : size;
}

} // namespace

std::string LocalDownloadList::pathOf(const std::string& projectFile) {
    return FileSystem::stemSuffixedString(FileSystem::toPath(projectFile), ".download.asset");
}

LocalDownloadList::Status LocalDownloadList::read(const std::string& path, std::vector<Item>& items, size_t* skipped) {
    items.clear();
    if (skipped) {
        *skipped = 0;
    }
    const FileSystem::Path file = FileSystem::toPath(path);
    if (!FileSystem::fileExists(file) || !FileSystem::isRegularFile(file)) {
        return Missing;
    }
    if (FileSystem::fileSize(file) > kLimit) {
        Logger::warn("LocalDownloadList::read() -> list too large : {}", path);
        return Unreadable;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nlohmann::json list = jsonNestingWithin(text) ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
    if (!in.good() && !in.eof()) {
        list = nlohmann::json();
    }
    const auto assets = list.is_object() ? list.find("assets") : list.end();
    if (!list.is_object() || assets == list.end() || !assets->is_array()) {
        Logger::warn("LocalDownloadList::read() -> not a download list : {}", path);
        return Unreadable;
    }
    for (const nlohmann::json& entry : *assets) {
        const auto p = entry.is_object() ? entry.find("path") : entry.end();
        const auto c = entry.is_object() ? entry.find("checksum") : entry.end();
        const auto s = entry.is_object() ? entry.find("size") : entry.end();
        const bool usable = entry.is_object() && p != entry.end() && p->is_string() && c != entry.end() &&
                            c->is_number_unsigned() && c->get<uint64_t>() <= UINT32_MAX && s != entry.end() &&
                            s->is_number_unsigned();
        if (!usable) {
            if (skipped) {
                ++*skipped;
            }
            continue;
        }
        const std::string listed = p->get<std::string>();
        items.push_back({listed, uint32_t(c->get<uint64_t>()), wholeSize(file.parent_path(), listed, s->get<uint64_t>())});
    }
    if (skipped && *skipped) {
        Logger::warn("LocalDownloadList::read() -> items skipped : {}, {}", *skipped, path);
    }
    return Read;
}

} // namespace Tulm::Studio::IntegrationUI
