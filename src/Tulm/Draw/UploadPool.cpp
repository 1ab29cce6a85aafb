#include "Tulm/Draw/UploadPool.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace Tulm {

namespace {

// Each block starts with its size class, so release needs no lookup.
constexpr size_t kHeader = 16;
constexpr int kClasses = 48;
// Blocks kept per class beyond those in use.
constexpr size_t kKeepPerClass = 8;

struct Pool {
    std::mutex mutex;
    std::vector<void*> free[kClasses];
    size_t outstanding = 0;
};

Pool& pool() {
    // Never destroyed: the renderer may release blocks while statics go away.
    static Pool* const p = new Pool;
    return *p;
}

int sizeClass(size_t bytes) {
    int c = 6; // 64 bytes at least
    while ((size_t(1) << c) < bytes && c < kClasses - 1) {
        ++c;
    }
    return c;
}

} // namespace

void* UploadPool::acquire(size_t bytes) {
    const int c = sizeClass(bytes);
    Pool& p = pool();
    uint8_t* block = nullptr;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        ++p.outstanding;
        if (!p.free[c].empty()) {
            block = static_cast<uint8_t*>(p.free[c].back());
            p.free[c].pop_back();
        }
    }
    if (!block) {
        block = static_cast<uint8_t*>(std::malloc(kHeader + (size_t(1) << c)));
        *reinterpret_cast<int*>(block) = c;
    }
    return block + kHeader;
}

void UploadPool::release(void* data, size_t, void*) {
    if (!data) {
        return;
    }
    uint8_t* block = static_cast<uint8_t*>(data) - kHeader;
    const int c = *reinterpret_cast<int*>(block);
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        --p.outstanding;
        if (p.free[c].size() < kKeepPerClass) {
            p.free[c].push_back(block);
            return;
        }
    }
    std::free(block);
}

size_t UploadPool::outstanding() {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.outstanding;
}

} // namespace Tulm
