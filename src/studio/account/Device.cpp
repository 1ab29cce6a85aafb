/*
 * Picks one Ethernet interface of the machine, packs its hardware address into an integer, and can
 * check or print such an address. primaryMACAddress() lists the interfaces that have a 6-byte
 * Ethernet address and passes them to choosePrimary() with the name of the default route's
 * interface. choosePrimary() reads nothing from the system itself, so the same list and name give
 * the same answer. Nothing is cached: a new call of primaryMACAddress() asks the system again.
 */
#include "studio/account/Device.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Tulm::Studio::Device {

namespace {

// Builds the value from the low byte up: 00:1A:2B:3C:4D:5E becomes 0x5E4D3C2B1A00, and the top 16
// bits stay zero.
uint64_t pack(const uint8_t* address) {
    uint64_t packed = 0;
    for (int i = 0; i < 6; ++i) {
        packed |= static_cast<uint64_t>(address[i]) << (8 * i);
    }
    return packed;
}

// The interface of the first default route in procfs (destination 0.0.0.0); "" when there is none.
std::string defaultRouteInterface() {
    std::ifstream routes("/proc/net/route");
    std::string line;
    // The first row holds the column titles, not a route.
    std::getline(routes, line);
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name, destination;
        if (fields >> name >> destination && destination == "00000000") {
            return name;
        }
    }
    return {};
}

} // namespace

uint64_t primaryMACAddress() {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return 0;
    }
    std::vector<Interface> interfaces;
    for (struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_name) {
            continue;
        }
        const auto* link = reinterpret_cast<const struct sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6) {
            continue;
        }
        Interface found;
        found.name = entry->ifa_name;
        std::memcpy(found.address, link->sll_addr, 6);
        found.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        interfaces.push_back(found);
    }
    // Names and addresses were copied into `interfaces`, so nothing points into the list any more.
    freeifaddrs(list);
    return choosePrimary(interfaces, defaultRouteInterface());
}

uint64_t choosePrimary(const std::vector<Interface>& interfaces, const std::string& routeInterface) {
    const Interface* best = nullptr;
    for (const Interface& candidate : interfaces) {
        if (candidate.loopback || !isValidMACAddress(candidate.address)) {
            continue;
        }
        if (!routeInterface.empty() && candidate.name == routeInterface) {
            return pack(candidate.address);
        }
        // Names compare as text, so "eth10" comes before "eth2"; the order in which the system
        // lists them does not matter.
        if (!best || candidate.name < best->name) {
            best = &candidate;
        }
    }
    return best ? pack(best->address) : 0;
}

bool isValidMACAddress(const uint8_t* address) {
    return address && std::any_of(address, address + 6, [](uint8_t b) { return b != 0; });
}

std::string formatMACAddress(const uint8_t* address) {
    if (!address) {
        return {};
    }
    // Six pairs of digits, five colons and the closing null: 12 + 5 + 1 = 18.
    char text[18];
    std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2], address[3],
                  address[4], address[5]);
    return text;
}

} // namespace Tulm::Studio::Device
