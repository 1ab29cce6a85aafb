#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace Tulm::Studio::IntegrationUI {

// The 16-byte identity of a document object, kept from its file or drawn at random (version 4). All zero is the
// nil uuid. Files write it as standard Base64 of the 16 bytes in storage order.
struct Uuid {
    std::array<uint8_t, 16> bytes{};

    bool isNil() const;
    bool operator==(const Uuid&) const = default;
};

// A hash for maps keyed by uuid: the random bytes are already well mixed.
struct UuidHash {
    size_t operator()(const Uuid& uuid) const {
        uint64_t a = 0;
        uint64_t b = 0;
        for (int i = 0; i < 8; ++i) {
            a = (a << 8) | uuid.bytes[i];
            b = (b << 8) | uuid.bytes[8 + i];
        }
        return static_cast<size_t>((a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xff51afd7ed558ccdull >> 7);
    }
};

// The process-wide source of random uuids: a Mersenne Twister seeded once from the system's random device, built
// on first use. It also draws, when built, the namespace of name-based uuids. Main thread only.
class UuidGenerator {
public:
    static UuidGenerator& instance();

    // A new random version-4 uuid with the RFC 4122 variant.
    Uuid generate();
    const Uuid& nameNamespace() const { return namespaceUuid; }

private:
    UuidGenerator();

    std::mt19937 engine;
    Uuid namespaceUuid;
};

Uuid generateUuid();
// The uuid whose Base64 text this is; the nil uuid unless the text decodes to exactly 16 bytes. Decoding stops at
// the first character outside the alphabet, so the padding may be missing.
Uuid uuidFromBase64(std::string_view text);
// The 24-character Base64 text of the 16 bytes, ending "==".
std::string uuidToBase64(const Uuid& uuid);

} // namespace Tulm::Studio::IntegrationUI
