#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tulm::VisualFSM {

// The 16-byte identity of a state machine, state or transition: kept from its file, or drawn at random (version
// 4) when none is given. All zero is the nil uuid. The state-machine JSON writes it as standard Base64 of the 16
// bytes in storage order, the same text the project file uses for its own objects, so an AR item's reference to
// a machine is those bytes.
struct Uuid {
    std::array<uint8_t, 16> bytes{};

    bool isNil() const;
    bool operator==(const Uuid&) const = default;

    // A new random version-4 uuid with the RFC 4122 variant. Any thread may call.
    static Uuid random();
};

struct UuidHash {
    size_t operator()(const Uuid& uuid) const;
};

// Nil unless the text decodes to exactly 16 bytes; decoding stops at the first character outside the alphabet.
Uuid uuidFromBase64(std::string_view text);
// 24 characters ending "==".
std::string uuidToBase64(const Uuid& uuid);

} // namespace Tulm::VisualFSM
