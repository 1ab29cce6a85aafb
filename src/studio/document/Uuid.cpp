#include "studio/document/Uuid.h"

#include "Tulm/Core/Base64.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

bool Uuid::isNil() const {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

UuidGenerator& UuidGenerator::instance() {
    static UuidGenerator generator;
    return generator;
}

UuidGenerator::UuidGenerator() {
    // The whole state of the twister comes from the device, through the standard seed sequence.
    std::vector<uint32_t> words(std::mt19937::state_size);
    auto fill = [&words](std::random_device& device) {
        std::generate(words.begin(), words.end(), [&device] { return static_cast<uint32_t>(device()); });
    };
    try {
        std::random_device device("/dev/urandom");
        fill(device);
    } catch (const std::exception&) {
        // No readable /dev/urandom (a sandbox): the library's default source (getrandom) serves as well.
        std::random_device device;
        fill(device);
    }
    std::seed_seq sequence(words.begin(), words.end());
    engine.seed(sequence);
    namespaceUuid = generate();
}

Uuid UuidGenerator::generate() {
    Uuid uuid;
    for (int word = 0; word < 4; ++word) {
        // A twister word is already uniform over all 32 bits.
        const uint32_t value = uint32_t(engine());
        for (int byte = 0; byte < 4; ++byte) {
            uuid.bytes[word * 4 + byte] = static_cast<uint8_t>(value >> (8 * byte));
        }
    }
    uuid.bytes[6] = static_cast<uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);
    uuid.bytes[8] = static_cast<uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

Uuid generateUuid() {
    return UuidGenerator::instance().generate();
}

Uuid uuidFromBase64(std::string_view text) {
    Uuid uuid;
    Tulm::Base64::decodeExactly(text, uuid.bytes.data(), uuid.bytes.size());
    return uuid;
}

std::string uuidToBase64(const Uuid& uuid) {
    return Tulm::Base64::encode(uuid.bytes.data(), uuid.bytes.size());
}

} // namespace Tulm::Studio::IntegrationUI
