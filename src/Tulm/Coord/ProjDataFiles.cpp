#include "Tulm/Coord/detail/ProjDataFiles.h"

#include "Tulm/Core/Logger.h"

#include <proj.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>

namespace Tulm::Coord {

namespace {

// The folder with links resolved and a closing separator, so that "/usr/share/projx" is not inside it; empty when
// it does not resolve, and then nothing is allowed.
const std::string& resolvedFolder() {
    static const std::string folder = [] {
        char resolved[PATH_MAX];
        if (!realpath(ProjDataFiles::folder(), resolved))
            return std::string();
        return std::string(resolved) + "/";
    }();
    return folder;
}

FILE* stream(PROJ_FILE_HANDLE* handle) {
    return reinterpret_cast<FILE*>(handle);
}

PROJ_FILE_HANDLE* openFile(PJ_CONTEXT*, const char* filename, PROJ_OPEN_ACCESS access, void*) {
    if (!filename)
        return nullptr;
    if (access != PROJ_OPEN_ACCESS_READ_ONLY) {
        Logger::warn("ProjDataFiles::open() -> writing refused : {}", filename);
        return nullptr;
    }
    char resolved[PATH_MAX];
    if (!realpath(filename, resolved))
        return nullptr; // PROJ tries names that do not exist; nothing is opened
    if (!ProjDataFiles::allowed(resolved)) {
        Logger::warn("ProjDataFiles::open() -> file outside the PROJ data folder refused : {}", filename);
        return nullptr;
    }
    // The resolved name, so that a link swapped in after the check leads nowhere else.
    return reinterpret_cast<PROJ_FILE_HANDLE*>(std::fopen(resolved, "rb"));
}

size_t readFile(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, void* buffer, size_t size, void*) {
    return std::fread(buffer, 1, size, stream(handle));
}

size_t writeFile(PJ_CONTEXT*, PROJ_FILE_HANDLE*, const void*, size_t, void*) {
    return 0;
}

int seekFile(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, long long offset, int whence, void*) {
    return fseeko(stream(handle), off_t(offset), whence) == 0;
}

unsigned long long tellFile(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, void*) {
    const off_t at = ftello(stream(handle));
    return at < 0 ? 0 : static_cast<unsigned long long>(at);
}

void closeFile(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, void*) {
    std::fclose(stream(handle));
}

int fileExists(PJ_CONTEXT*, const char* filename, void*) {
    return filename && ProjDataFiles::allowed(filename);
}

// The grid cache and downloads would need these; the network stays off, and nothing is changed on disk.
int refuseMkdir(PJ_CONTEXT*, const char*, void*) {
    return 0;
}

int refuseUnlink(PJ_CONTEXT*, const char*, void*) {
    return 0;
}

int refuseRename(PJ_CONTEXT*, const char*, const char*, void*) {
    return 0;
}

} // namespace

const char* ProjDataFiles::folder() {
    return VELMORA_PROJ_GRID_FOLDER;
}

bool ProjDataFiles::allowed(const char* path) {
    const std::string& inside = resolvedFolder();
    char resolved[PATH_MAX];
    if (inside.empty() || !path || !realpath(path, resolved))
        return false;
    const std::string_view name(resolved);
    struct stat info;
    return name.starts_with(inside) && stat(resolved, &info) == 0 && S_ISREG(info.st_mode);
}

bool ProjDataFiles::confine(PJ_CONTEXT* ctx) {
    PROJ_FILE_API api{};
    api.version = 1;
    api.open_cbk = openFile;
    api.read_cbk = readFile;
    api.write_cbk = writeFile;
    api.seek_cbk = seekFile;
    api.tell_cbk = tellFile;
    api.close_cbk = closeFile;
    api.exists_cbk = fileExists;
    api.mkdir_cbk = refuseMkdir;
    api.unlink_cbk = refuseUnlink;
    api.rename_cbk = refuseRename;
    return proj_context_set_fileapi(ctx, &api, nullptr) != 0;
}

} // namespace Tulm::Coord
