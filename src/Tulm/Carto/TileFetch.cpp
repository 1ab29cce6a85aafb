// The fetch job of a tile upload command, on a tile tree's worker: the image from the disk cache, or downloaded
// into it; decoded from the file, checked, and left in the command.
#include "Tulm/Carto/TileUploadCommand.h"

#include "Tulm/Carto/TileCache.h"
#include "Tulm/Core/AsideFile.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Net/HttpClient.h"

#include <stb_image.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace Tulm {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::chrono::milliseconds kConnectTimeout{5000};

// RGB pixels of a PNG of exactly side x side (16-bit images come down to their high bytes); null for anything
// else. The size is checked before the pixels are decoded, so a file claiming a huge image costs nothing.
uint8_t* decodePng(FILE* file, int32_t side) {
    unsigned char signature[8];
    if (std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
        std::memcmp(signature, kPngSignature, sizeof signature) != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        return nullptr;
    }
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_file(file, &width, &height, &channels) || width != side || height != side) {
        return nullptr;
    }
    uint8_t* pixels = stbi_load_from_file(file, &width, &height, &channels, 3);
    if (pixels && (width != side || height != side)) {
        stbi_image_free(pixels);
        return nullptr;
    }
    return pixels;
}

std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// The cached image, touched as used; a file that does not give one is removed so that the tile is fetched again.
uint8_t* readCached(const std::string& path, int32_t side) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !(status.st_mode & S_IRUSR)) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    uint8_t* pixels = decodePng(file, side);
    if (pixels) {
        ::futimens(fd, nullptr); // recently used: the last to go when the cache is full
    }
    std::fclose(file);
    if (!pixels && ::unlink(path.c_str()) == 0) {
        TileCache::instance().removed(folderOf(path), uint64_t(status.st_size));
        Logger::debug("TileUploadCommand::fetch() -> cached tile does not decode, removed : {}", path);
    }
    return pixels;
}

// Downloads the tile beside its cache name and renames it there once it decoded.
uint8_t* download(const TileUploadCommand::Fetch& what) {
    const std::string folder = folderOf(what.cachePath);
    if (!TileCache::ensureFolder(folder)) {
        return nullptr;
    }
    AsideFile aside;
    if (!aside.open(what.cachePath, FileMode::PRIVATE)) {
        Logger::warn("TileUploadCommand::fetch() -> cannot write in the tile cache ({}) : {}",
                     std::strerror(aside.error()), folder);
        return nullptr;
    }
    uint64_t bytes = 0;
    Net::HttpRequest request;
    request.url = what.url;
    request.connectTimeout = kConnectTimeout;
    request.timeout = what.timeout;
    request.maxResponseBytes = TileCache::MaxTileBytes;
    request.bodySink = [&](const char* data, size_t length) {
        // A tile larger than any the cache keeps is no tile.
        if (bytes + length > TileCache::MaxTileBytes) {
            return false;
        }
        bytes += length;
        return aside.write(std::string_view(data, length));
    };
    const Net::HttpResponse response =
        what.cancel ? Net::HttpClient::send(request, *what.cancel) : Net::HttpClient::send(request);
    if (!response.transferred() || response.status != 200) {
        aside.discard();
        Logger::debug("TileUploadCommand::fetch() -> no tile, status {} {} : {}", response.status, response.error,
                      Net::HttpClient::displayUrl(what.url));
        return nullptr;
    }
    uint8_t* pixels = nullptr;
    if (FILE* file = std::fopen(aside.result().aside.c_str(), "rb")) {
        pixels = decodePng(file, what.tileSize);
        std::fclose(file);
    }
    if (!pixels) {
        aside.discard();
        Logger::debug("TileUploadCommand::fetch() -> not a PNG of {} pixels a side : {}", what.tileSize,
                      Net::HttpClient::displayUrl(what.url));
        return nullptr;
    }
    if (aside.commit(false)) {
        TileCache::instance().stored(folder, bytes);
    } else {
        Logger::warn("TileUploadCommand::fetch() -> cannot keep the tile ({}) : {}", std::strerror(aside.error()),
                     what.cachePath);
    }
    return pixels;
}

} // namespace

void TileUploadCommand::fetch(const Fetch& what) {
    uint8_t* image = nullptr;
    if (!(what.cancel && what.cancel->cancelled()) && what.tileSize > 0) {
        image = readCached(what.cachePath, what.tileSize);
        if (!image) {
            image = download(what);
        }
    }
    if (image) {
        pixels = image;
        size = uint64_t(what.tileSize) * uint64_t(what.tileSize) * 3;
        state->fetch_or(FETCHED, std::memory_order_release);
    } else {
        state->fetch_or(FAILED, std::memory_order_release);
    }
}

} // namespace Tulm
