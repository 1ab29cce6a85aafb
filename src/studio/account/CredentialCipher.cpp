/*
 * Enciphers and deciphers short texts with AES-128-CBC through OpenSSL. `encrypt` pads and
 * `decrypt` strips the padding, while both leave the cipher itself to `run`, which takes whole
 * blocks only. Failures show as an empty string rather than an exception, so a caller cannot tell
 * them from an empty text.
 */
#include "studio/account/CredentialCipher.h"

#include "Tulm/Core/Logger.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/random.h>

#include <cerrno>
#include <memory>

namespace Tulm::Studio {

CredentialCipher::CredentialCipher() : key_(randomBytes()), iv_(randomBytes()) {}

CredentialCipher::CredentialCipher(std::string key) : key_(std::move(key)), iv_(randomBytes()) {}

CredentialCipher::CredentialCipher(std::string key, std::string iv) : key_(std::move(key)), iv_(std::move(iv)) {}

std::string CredentialCipher::randomBytes() {
    std::string bytes(BlockSize, '\0');
    size_t filled = 0;
    while (filled < bytes.size()) {
        // May return fewer bytes than asked or be interrupted by a signal, hence the loop and the
        // retry on EINTR.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // No getrandom: OpenSSL's generator, seeded by the kernel all the same.
            if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size())) != 1) {
                Logger::fatal("CredentialCipher::randomBytes() -> no random source");
                // An empty key or IV fails the length check in `run`, so nothing is enciphered
                // with a predictable one.
                return {};
            }
            return bytes;
        }
        filled += size_t(got);
    }
    return bytes;
}

std::string CredentialCipher::run(std::string_view input, bool encrypting) const {
    // The key is used as raw bytes with no derivation, so its length must be exactly 16.
    if (key_.size() != BlockSize || iv_.size() != BlockSize || input.empty() || input.size() % BlockSize != 0) {
        return {};
    }
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  EVP_CIPHER_CTX_free);
    const auto* key = reinterpret_cast<const unsigned char*>(key_.data());
    const auto* iv = reinterpret_cast<const unsigned char*>(iv_.data());
    std::string output(input.size(), '\0');
    int written = 0;
    int last = 0;
    // OpenSSL's own padding is switched off because it would add a whole block to aligned input;
    // the output is thus as long as the input.
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key, iv, encrypting ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(output.data()), &written,
                         reinterpret_cast<const unsigned char*>(input.data()), int(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char*>(output.data()) + written, &last) != 1) {
        Logger::warn("CredentialCipher::run() -> the cipher failed");
        return {};
    }
    output.resize(size_t(written + last));
    return output;
}

std::string CredentialCipher::encrypt(std::string_view plaintext) const {
    // Rounds up to whole blocks: 20 bytes give 32, with 12 filler bytes of value 12; 32 stay 32
    // with none, and 0 stay 0, for which `run` returns empty.
    const size_t padded = (plaintext.size() + BlockSize - 1) / BlockSize * BlockSize;
    std::string buffer(padded, char(padded - plaintext.size()));
    buffer.replace(0, plaintext.size(), plaintext);
    std::string out = run(buffer, true);
    std::fill(buffer.begin(), buffer.end(), '\0');
    return out;
}

std::string CredentialCipher::decrypt(std::string_view ciphertext) const {
    std::string plain = run(ciphertext, false);
    if (plain.empty()) {
        return plain;
    }
    const auto pad = static_cast<unsigned char>(plain.back());
    // The upper bound keeps the start of the loop from wrapping below zero.
    if (pad >= 1 && pad <= plain.size()) {
        bool padding = true;
        for (size_t k = plain.size() - pad; k < plain.size(); ++k) {
            padding = padding && static_cast<unsigned char>(plain[k]) == pad;
        }
        // A tail that does not read as padding is kept, since aligned plaintexts carry none. A
        // wrong key is therefore not reported here: it simply yields other bytes.
        if (padding) {
            plain.resize(plain.size() - pad);
        }
    }
    return plain;
}

} // namespace Tulm::Studio
