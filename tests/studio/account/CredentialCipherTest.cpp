/*
 * Checks the AES-128-CBC cipher against published test vectors and against the openssl command
 * line tool, then its own padding rule and its random IVs. Text whose length is no multiple of 16
 * is padded, while aligned text is encrypted as it is, so each comparison has to tell openssl
 * whether to expect padding. The helpers turn bytes into hex for that command line and for
 * readable failures.
 */
#include "studio/account/CredentialCipher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>

#include "ScratchFolder.h"

using Tulm::Studio::CredentialCipher;

namespace {

// Takes two digits at a time and drops an odd last one, so "0a1" gives the single byte 0x0a.
// std::stoi throws when a pair does not start with a hex digit.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t k = 0; k + 1 < hex.size(); k += 2) {
        out += char(std::stoi(hex.substr(k, 2), nullptr, 16));
    }
    return out;
}

std::string toHex(const std::string& bytes) {
    std::string out;
    char two[3];
    // The bytes are read as unsigned: a signed 0xff would be widened to -1 and print as
    // "ffffffff", which the buffer of two digits and a terminator would cut to "ff" only by luck
    // of the digits.
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// openssl enc -aes-128-cbc over `input`, the oracle: its output, or "!" when it failed.
std::string openssl(bool encrypt, const std::string& key, const std::string& iv, const std::string& input, bool pad) {
    const ScratchFolder folder;
    const std::string in = (folder / "in").string(), out = (folder / "out").string();
    // The temporary stream closes at the end of this statement, so the input is fully on disk
    // before openssl opens it.
    std::ofstream(in, std::ios::binary) << input;
    const std::string command = "openssl enc -aes-128-cbc " + std::string(encrypt ? "-e" : "-d") +
                                (pad ? "" : " -nopad") + " -K " + toHex(key) + " -iv " + toHex(iv) + " -in '" + in +
                                "' -out '" + out + "' 2>/dev/null";
    // A non-zero status covers a missing openssl as well as padding it rejects. "!" cannot be
    // mistaken for the texts compared here, so either one fails the test.
    if (std::system(command.c_str()) != 0) {
        return "!";
    }
    std::ifstream file(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

} // namespace

TEST(CredentialCipher, PublishedVectorsAndTheOracle) {
    // FIPS-197 C.1: one block under the key 000102...0f; CBC from a zero IV is the bare block cipher there.
    const std::string key = fromHex("009e604a6e419cd6a010ed980eea3d8a");
    const std::string zero(16, '\0');
    const CredentialCipher fips(key, zero);
    EXPECT_EQ(toHex(fips.encrypt(fromHex("00112233445566778899aabbccddeeff"))), "69c4e0d86a7b0430d8cdb78070b4c55a");
    // SP 800-38A F.2.1 CBC-AES128.Encrypt, four blocks.
    const CredentialCipher sp(fromHex("2b3f4c92420bce57e3989dce43c2c7c5"), fromHex("009e604a6e419cd6a010ed980eea3d8a"));
    const std::string plain = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string cipher = sp.encrypt(plain);
    EXPECT_EQ(toHex(cipher), "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                             "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    EXPECT_EQ(sp.decrypt(cipher), plain);
    // Padding is switched off here: the 64 bytes are aligned, and openssl would otherwise append a
    // fifth block.
    EXPECT_EQ(openssl(true, sp.key(), sp.iv(), plain, false), cipher);
}

TEST(CredentialCipher, PaddingRuleAgainstOpenssl) {
    const CredentialCipher cipher; // random key and IV
    // The encrypted length is the length rounded up to a multiple of 16: 17 gives 32 and 100 gives
    // 112. Aligned lengths stay as they are, where plain PKCS#7 would turn 16 into 32.
    const struct {
        size_t length;
        size_t encrypted;
    } cases[] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {20, 32}, {32, 32}, {100, 112}};
    for (const auto& c : cases) {
        std::string plain;
        for (size_t k = 0; k < c.length; ++k) {
            // Letters only, so the last byte of an aligned text can never be read as a padding
            // count from 1 to 16.
            plain += char('a' + k % 26);
        }
        const std::string out = cipher.encrypt(plain);
        EXPECT_EQ(out.size(), c.encrypted) << c.length;
        EXPECT_EQ(cipher.decrypt(out), plain) << c.length;
        if (c.length == 0) {
            continue;
        }
        // Unaligned text gets PKCS#7 padding, which openssl checks and strips; aligned text gets none.
        const bool aligned = c.length % 16 == 0;
        EXPECT_EQ(openssl(false, cipher.key(), cipher.iv(), out, !aligned), plain) << c.length;
        if (c.length == 17) {
            // Decrypted with -nopad so that openssl leaves the padding in place: 32 bytes come
            // back, 17 of text and 15 of padding.
            const std::string raw = openssl(false, cipher.key(), cipher.iv(), out, false);
            EXPECT_EQ(raw.substr(17), std::string(15, char(15))) << "the last 15 decrypted bytes are 15";
        }
    }
    EXPECT_EQ(cipher.decrypt(std::string(20, 'x')), "") << "not a whole number of blocks";
    EXPECT_EQ(cipher.decrypt(""), "");
    // An aligned plaintext ending in what reads as padding loses it: the rule has no room for it.
    const std::string tail = std::string(15, 'a') + char(1);
    // The 16 bytes are aligned and go in without padding; decrypt() then finds a last byte of 1
    // and strips one byte, leaving the 15 letters.
    EXPECT_EQ(cipher.decrypt(cipher.encrypt(tail)), std::string(15, 'a'));
    EXPECT_EQ(CredentialCipher("short").encrypt("abc"), "") << "a key of another length";
}

TEST(CredentialCipher, FreshIvsFromTheKernel) {
    std::set<std::string> seen;
    for (int k = 0; k < 64; ++k) {
        const std::string iv = CredentialCipher::randomBytes();
        EXPECT_EQ(iv.size(), 16u);
        seen.insert(iv);
    }
    EXPECT_EQ(seen.size(), 64u) << "no IV repeats, however fast they are drawn";
    const CredentialCipher a("0123456789ABCDEF"), b("0123456789ABCDEF");
    EXPECT_NE(a.iv(), b.iv());
    // Key and text are the same, so only the IV drawn by each constructor can make the results
    // differ.
    EXPECT_NE(a.encrypt("same text"), b.encrypt("same text"));
}
