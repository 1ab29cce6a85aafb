/*
 * Lets SQLite open byte images already in memory as read-only databases. Serving an image
 * registers the VFS once and records the span under a path; opening that exact path as a main
 * database puts the pointer and size into SQLite's file slot, and reads copy from there. The image
 * list is shared by threads and guarded by a mutex, while reads use only the slot's own pointer
 * and size. Unnamed temporary files, randomness, sleep and time go to the default VFS.
 */
#include "Tulm/Coord/detail/EmbeddedVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace Tulm::Coord {

namespace {

struct Image {
    std::string path;
    std::span<const uint8_t> bytes;
};

std::mutex gMutex;
std::vector<Image> gImages; // few entries, never removed

// `base` must stay the first member: SQLite allocates the slot and passes it around as
// sqlite3_file*, and memory() casts that pointer back.
struct MemoryFile {
    sqlite3_file base;
    const uint8_t* data;
    sqlite3_int64 size;
};

MemoryFile* memory(sqlite3_file* f) {
    return reinterpret_cast<MemoryFile*>(f);
}

int fileClose(sqlite3_file*) {
    return SQLITE_OK;
}

int fileRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    const MemoryFile* m = memory(f);
    // An offset at or past the end leaves nothing available, so no address beyond the image is
    // read. For a 100-byte image, 16 bytes at offset 90 give 10 copied, 6 zeroed and a short read.
    const sqlite3_int64 available = offset < m->size ? m->size - offset : 0;
    const sqlite3_int64 n = std::min<sqlite3_int64>(available, amount);
    if (n > 0)
        std::memcpy(out, m->data + offset, size_t(n));
    if (n < amount) {
        // SQLite requires the rest zero-filled on a short read.
        std::memset(static_cast<uint8_t*>(out) + n, 0, size_t(amount - n));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int fileWrite(sqlite3_file*, const void*, int, sqlite3_int64) {
    return SQLITE_READONLY;
}

int fileTruncate(sqlite3_file*, sqlite3_int64) {
    return SQLITE_READONLY;
}

int fileSync(sqlite3_file*, int) {
    return SQLITE_OK;
}

int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    *size = memory(f)->size;
    return SQLITE_OK;
}

int fileLock(sqlite3_file*, int) {
    return SQLITE_OK;
}

int fileCheckReservedLock(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}

// SQLITE_NOTFOUND tells SQLite that the operation is not handled here, so it falls back to its own
// behaviour.
int fileControl(sqlite3_file*, int, void*) {
    return SQLITE_NOTFOUND;
}

int fileSectorSize(sqlite3_file*) {
    return 4096;
}

int fileDeviceCharacteristics(sqlite3_file*) {
    // Immutable: SQLite takes no locks and looks for no journal.
    return SQLITE_IOCAP_IMMUTABLE;
}

// Version 1: no shared memory, no memory mapping.
const sqlite3_io_methods kMethods = {
    1,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileLock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

sqlite3_vfs* fallback() {
    return sqlite3_vfs_find(nullptr);
}

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    // SQLite calls xClose after a failed open when pMethods is set, so it stays null until an
    // image is found.
    f->pMethods = nullptr;
    if (!name) {
        // Unnamed temporary files (sorting, temporary tables) are scratch space of the default VFS.
        sqlite3_vfs* d = fallback();
        // The default VFS fills the slot with its own methods, so later calls on this file bypass
        // the functions above.
        return d->xOpen(d, name, f, flags, outFlags);
    }
    if (!(flags & SQLITE_OPEN_MAIN_DB))
        return SQLITE_CANTOPEN;
    std::lock_guard lock(gMutex);
    for (const Image& image : gImages) {
        if (image.path == name) {
            MemoryFile* m = memory(f);
            m->data = image.bytes.data();
            m->size = sqlite3_int64(image.bytes.size());
            f->pMethods = &kMethods;
            if (outFlags)
                *outFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB;
            return SQLITE_OK;
        }
    }
    return SQLITE_CANTOPEN;
}

int vfsDelete(sqlite3_vfs*, const char*, int) {
    return SQLITE_IOERR_DELETE;
}

// No journal or WAL file exists beside an image.
int vfsAccess(sqlite3_vfs*, const char*, int, int* result) {
    *result = 0;
    return SQLITE_OK;
}

// The name passes through unchanged because vfsOpen compares it byte for byte with the served
// path.
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    sqlite3_snprintf(size, out, "%s", name);
    return SQLITE_OK;
}

int vfsRandomness(sqlite3_vfs*, int n, char* out) {
    return fallback()->xRandomness(fallback(), n, out);
}

int vfsSleep(sqlite3_vfs*, int microseconds) {
    return fallback()->xSleep(fallback(), microseconds);
}

int vfsCurrentTime(sqlite3_vfs*, double* now) {
    return fallback()->xCurrentTime(fallback(), now);
}

int vfsGetLastError(sqlite3_vfs*, int, char*) {
    return 0;
}

bool registerOnce() {
    // The static initializer runs once even when threads race to it. Its result is kept, so a
    // failed registration is not tried again.
    static const bool registered = [] {
        if (sqlite3_initialize() != SQLITE_OK)
            return false;
        // SQLite keeps the pointer to this structure, so it must outlive the function call.
        static sqlite3_vfs vfs = {};
        vfs.iVersion = 1;
        // Temporary files of the default VFS live in the same slot.
        vfs.szOsFile = std::max<int>(int(sizeof(MemoryFile)), fallback()->szOsFile);
        vfs.mxPathname = 512;
        vfs.zName = EmbeddedVfs::kName;
        vfs.xOpen = vfsOpen;
        vfs.xDelete = vfsDelete;
        vfs.xAccess = vfsAccess;
        vfs.xFullPathname = vfsFullPathname;
        vfs.xRandomness = vfsRandomness;
        vfs.xSleep = vfsSleep;
        vfs.xCurrentTime = vfsCurrentTime;
        vfs.xGetLastError = vfsGetLastError;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return registered;
}

} // namespace

bool EmbeddedVfs::serve(const char* path, std::span<const uint8_t> image) {
    if (!path || image.empty() || !registerOnce())
        return false;
    std::lock_guard lock(gMutex);
    for (Image& existing : gImages) {
        // Serving a path again swaps the image for later opens only; files already open keep the
        // old pointer and size, so the old bytes must stay alive.
        if (existing.path == path) {
            existing.bytes = image;
            return true;
        }
    }
    gImages.push_back({path, image});
    return true;
}

} // namespace Tulm::Coord
