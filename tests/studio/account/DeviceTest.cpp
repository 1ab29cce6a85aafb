// The hardware address of the primary network interface.
#include "studio/account/Device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace Tulm::Studio;

TEST(Device, FormatAndValidity) {
    const uint8_t address[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_EQ(Device::formatMACAddress(address), "00:1A:2B:3C:4D:5E");
    const uint8_t high[6] = {0xFF, 0xab, 0x01, 0x00, 0x10, 0xc0};
    EXPECT_EQ(Device::formatMACAddress(high), "FF:AB:01:00:10:C0");
    EXPECT_TRUE(Device::isValidMACAddress(address));
    const uint8_t zero[6] = {};
    EXPECT_FALSE(Device::isValidMACAddress(zero));
    // A null address is answered with false and must not be read.
    EXPECT_FALSE(Device::isValidMACAddress(nullptr));
}

TEST(Device, ChoosesTheDefaultRouteThenTheFirstByName) {
    const std::vector<Device::Interface> interfaces = {
        {"wlan0", {0x02, 0, 0, 0, 0, 0x03}, false},
        {"lo", {0x09, 9, 9, 9, 9, 9}, true},
        {"eth1", {0x02, 0, 0, 0, 0, 0x02}, false},
        {"dummy0", {0, 0, 0, 0, 0, 0}, false},
    };
    // Byte 0 lowest, upper 16 bits zero.
    EXPECT_EQ(Device::choosePrimary(interfaces, "wlan0"), 0x030000000002ull);
    // With no default route the names decide, not the list order: "dummy0" sorts first but has a
    // zero address, so "eth1" wins over "wlan0" although it is listed later.
    EXPECT_EQ(Device::choosePrimary(interfaces, ""), 0x020000000002ull);
    // A loopback interface is passed over even when it is named as the default route, and the
    // choice falls back to the order of names.
    EXPECT_EQ(Device::choosePrimary(interfaces, "lo"), 0x020000000002ull);
    EXPECT_EQ(Device::choosePrimary({}, ""), 0u);
    // With only a loopback and a zero address left there is no candidate, and the result is 0.
    EXPECT_EQ(Device::choosePrimary({interfaces[1], interfaces[3]}, "lo"), 0u);
}

TEST(Device, PrimaryAddressIsOneOfTheSystemsEthernetAddressesOrZero) {
    // sysfs lists each interface's type (1 is Ethernet) and address independently of getifaddrs.
    std::set<uint64_t> ethernet;
    std::error_code ec;
    // With the error code, a system without this directory gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", ec)) {
        std::ifstream typeFile(entry.path() / "type");
        std::ifstream addressFile(entry.path() / "address");
        int type = 0;
        std::string text;
        // 17 characters are six pairs of digits and five colons, which makes the substr() calls
        // below stay in range.
        if (!(typeFile >> type) || type != 1 || !(addressFile >> text) || text.size() != 17) {
            continue;
        }
        uint64_t packed = 0;
        for (int i = 0; i < 6; ++i) {
            // Pair i starts at character 3 * i and lands at bit 8 * i, so "00:1A:2B:3C:4D:5E"
            // packs to 0x5E4D3C2B1A00.
            packed |= std::stoull(text.substr(3 * i, 2), nullptr, 16) << (8 * i);
        }
        if (packed != 0) {
            ethernet.insert(packed);
        }
    }
    const uint64_t primary = Device::primaryMACAddress();
    EXPECT_EQ(primary >> 48, 0u);
    if (ethernet.empty()) {
        EXPECT_EQ(primary, 0u);
    } else {
        EXPECT_TRUE(ethernet.count(primary)) << std::hex << primary;
    }
}
