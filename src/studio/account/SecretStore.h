#pragma once

#include <string>

namespace Tulm::Studio {

// The desktop's Secret Service (GNOME Keyring, KWallet's bridge, KeePassXC) through libsecret, for the sign-in
// credential: there it is kept enciphered under the user's login, which no other local user can read, unlike a
// file whose only guard is its mode. Items are known by the credential's file path, so that two settings folders
// never share one. `available` is false when no session bus is named in the environment or no service holds the
// name on it; the caller then keeps the file. Main thread (each call waits for the service, a second at most).
class SecretStore {
public:
    static bool available();
    // False when the service refused or did not answer.
    static bool store(const std::string& key, const std::string& text);
    // The stored text; false when the service does not answer. `found` says whether an item was there.
    static bool lookup(const std::string& key, std::string& text, bool& found);
    static bool clear(const std::string& key);
};

} // namespace Tulm::Studio
