#pragma once

#include <string>

namespace Tulm::Studio {

class Preference;

// The process-wide sign-in session. This one signs in without a network: any non-empty e-mail and password are
// accepted, and an e-mail of the organisation's domain (the setting `memberDomain`, from VELMORA_MEMBER_DOMAIN
// when unset) makes a member. Its stored credential, kept in `Preference::credential`, names only the e-mail: no
// password is ever stored. Main thread only.
class AuthSession {
public:
    static AuthSession& instance();
    // A session of its own (the program uses `instance`); the member domain from the environment.
    AuthSession();

    // True while a user is signed in; the first call restores a stored sign-in.
    bool keepAlive();
    // Signs in with the texts as given; false for an empty e-mail or password. A successful sign-in is stored.
    bool login(const char* emailText, const char* passwordText);
    // Signs out and drops the stored credential; true when nobody is signed in afterwards.
    bool logout();

    const std::string& email() const { return signedInEmail; }
    bool isSignedIn() const { return signedIn; }
    // True when the signed-in e-mail's domain is `memberDomain` (letter case aside).
    bool isMember() const;

    // Where the credential is kept; the GlobalContext's record when null.
    Preference* preference = nullptr;
    std::string memberDomain;

private:
    Preference* storage() const;
    void store(const std::string& credential);

    std::string signedInEmail;
    bool signedIn = false;
    bool restored = false;
};

} // namespace Tulm::Studio
