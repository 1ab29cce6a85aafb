// Random uuids and their Base64 text.
#include "studio/document/Uuid.h"

#include <gtest/gtest.h>

#include <set>

using namespace Tulm::Studio::IntegrationUI;

TEST(Uuid, RandomUuidsCarryVersion4AndTheRfcVariant) {
    std::set<std::array<uint8_t, 16>> seen;
    for (int i = 0; i < 10000; ++i) {
        const Uuid uuid = generateUuid();
        // The masks drop the random bits: the high half of byte 6 is fixed at 4, while byte 8 may
        // be anything from 0x80 to 0xBF.
        ASSERT_EQ(uuid.bytes[6] & 0xF0, 0x40) << i;
        ASSERT_EQ(uuid.bytes[8] & 0xC0, 0x80) << i;
        seen.insert(uuid.bytes);
    }
    // The set holds equal values once, so a single repeat among the 10000 would leave 9999.
    EXPECT_EQ(seen.size(), 10000u);
    EXPECT_FALSE(UuidGenerator::instance().nameNamespace().isNil());
}

TEST(Uuid, TextsOfSixteenBytesOnlyReadAsUuids) {
    const Uuid nil;
    EXPECT_TRUE(nil.isNil());
    EXPECT_EQ(uuidToBase64(nil), "AAAAAAAAAAAAAAAAAAAAAA==");

    const Uuid uuid = generateUuid();
    const std::string text = uuidToBase64(uuid);
    // Sixteen bytes are five groups of three and one byte over: 5 * 4 characters, 2 for the last
    // byte and 2 of padding make 24.
    ASSERT_EQ(text.size(), 24u);
    EXPECT_EQ(text.substr(22), "==");
    EXPECT_EQ(uuidFromBase64(text), uuid);
    EXPECT_EQ(uuidFromBase64(text.substr(0, 22)), uuid); // without its padding
    EXPECT_EQ(uuidFromBase64(text.substr(0, 23)), uuid);

    // A text that does not decode to exactly sixteen bytes must give the nil uuid, not a partly
    // filled one.
    const struct {
        const char* what;
        std::string text;
    } nils[] = {
        {"empty", ""},
        {"15 bytes", "AAECAwQFBgcICQoLDA0O"},
        {"17 bytes", "AAECAwQFBgcICQoLDA0ODxA="},
        {"stops early", "AAECAwQF!gcICQoLDA0ODw=="},
        {"not Base64", "this is not a uuid"},
    };
    for (const auto& c : nils) {
        EXPECT_TRUE(uuidFromBase64(c.text).isNil()) << c.what;
    }
    const Uuid counting = uuidFromBase64("AAECAwQFBgcICQoLDA0ODw==");
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(counting.bytes[i], i);
    }
}
