#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Studio::Device {

// The hardware address of the primary Ethernet interface, byte i of the address in bits 8i to 8i+7; 0 when there
// is none. The sign-in session derives its device identifier from it: an address anyone on the network can read,
// so it names a device and never proves one.
uint64_t primaryMACAddress();

// True when any of the six bytes is non-zero.
bool isValidMACAddress(const uint8_t* address);

// "00:1A:2B:3C:4D:5E": the six bytes in order, upper-case hexadecimal.
std::string formatMACAddress(const uint8_t* address);

// One Ethernet interface as the system lists it.
struct Interface {
    std::string name;
    uint8_t address[6];
    bool loopback;
};

// The primary one of `interfaces`: the one that carries the default route, else the first non-loopback interface
// with a non-zero address by name; the address packed as `primaryMACAddress` answers it.
uint64_t choosePrimary(const std::vector<Interface>& interfaces, const std::string& defaultRouteInterface);

} // namespace Tulm::Studio::Device
