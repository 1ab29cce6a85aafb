#include "Tulm/VisualFSM/Uuid.h"

#include "Tulm/Core/Base64.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>

namespace Tulm::VisualFSM {

bool Uuid::isNil() const {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

Uuid Uuid::random() {
    // One generator for the process, seeded from the system's entropy once; the lock makes it safe to share.
    static std::mutex lock;
    static std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    uint64_t halves[2];
    {
        std::lock_guard<std::mutex> guard(lock);
        halves[0] = engine();
        halves[1] = engine();
    }
    Uuid uuid;
    std::memcpy(uuid.bytes.data(), halves, sizeof(halves));
    uuid.bytes[6] = uint8_t((uuid.bytes[6] & 0x0F) | 0x40);
    uuid.bytes[8] = uint8_t((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

size_t UuidHash::operator()(const Uuid& uuid) const {
    uint64_t halves[2];
    std::memcpy(halves, uuid.bytes.data(), sizeof(halves));
    // Random uuids are well mixed already; uuids written by hand (counting bytes) are not, hence the multiply.
    return size_t((halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull >> 13);
}

Uuid uuidFromBase64(std::string_view text) {
    Uuid uuid;
    Tulm::Base64::decodeExactly(text, uuid.bytes.data(), uuid.bytes.size());
    return uuid;
}

std::string uuidToBase64(const Uuid& uuid) {
    return Tulm::Base64::encode(uuid.bytes.data(), uuid.bytes.size());
}

} // namespace Tulm::VisualFSM
