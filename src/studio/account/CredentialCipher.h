#pragma once

#include <string>
#include <string_view>

namespace Tulm::Studio {

// AES-128 in CBC mode for the stored sign-in credential, with the studio's padding rule: a plaintext whose length
// is not a multiple of 16 is filled up with bytes that each hold the number of bytes added (1 to 15); an aligned
// one gets no padding. Decryption removes a tail that reads as such padding. Key and IV are 16 raw bytes each;
// random ones come from the kernel's generator. With a key or IV of another length every result is empty. The
// object keeps no state between calls. Any thread.
class CredentialCipher {
public:
    static constexpr size_t BlockSize = 16;

    CredentialCipher();                            // random key and IV
    explicit CredentialCipher(std::string key);     // random IV
    CredentialCipher(std::string key, std::string iv);

    static std::string randomBytes();

    std::string encrypt(std::string_view plaintext) const;
    std::string decrypt(std::string_view ciphertext) const;

    const std::string& key() const { return key_; }
    const std::string& iv() const { return iv_; }

private:
    std::string run(std::string_view input, bool encrypting) const;

    std::string key_;
    std::string iv_;
};

} // namespace Tulm::Studio
