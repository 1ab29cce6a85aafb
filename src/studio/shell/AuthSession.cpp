/*
 * Holds the one sign-in of the process and mirrors it as a prefixed credential in the preference
 * record. keepAlive restores it from there, while login and logout change the state in memory and
 * write it through store. Membership is worked out on demand from the email's domain.
 */
#include "studio/shell/AuthSession.h"

#include "studio/core/GlobalContext.h"
#include "studio/core/Preference.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace Tulm::Studio {

namespace {

constexpr const char* kCredentialPrefix = "email:";

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

AuthSession& AuthSession::instance() {
    static AuthSession session;
    return session;
}

AuthSession::AuthSession() {
    if (const char* domain = std::getenv("VELMORA_MEMBER_DOMAIN")) {
        memberDomain = domain;
    }
}

Preference* AuthSession::storage() const {
    // A record set on the session takes precedence over the global one; the result may be null.
    return preference ? preference : GlobalContext::Instance()->preference.get();
}

void AuthSession::store(const std::string& credential) {
    // The record is marked changed only when the text differs. Without a record the sign-in lasts
    // in memory only.
    if (Preference* record = storage(); record && record->credential != credential) {
        record->credential = credential;
        record->changed = true;
    }
}

bool AuthSession::keepAlive() {
    // The record is read once at most; login sets the flag too, so a stored credential cannot
    // replace a fresh sign-in.
    if (!restored) {
        restored = true;
        const Preference* record = storage();
        const size_t prefix = std::strlen(kCredentialPrefix);
        // The prefix has 6 characters, so a credential needs at least 7; the prefix alone restores
        // nothing.
        if (!signedIn && record && record->credential.size() > prefix &&
            record->credential.compare(0, prefix, kCredentialPrefix) == 0) {
            signedInEmail = record->credential.substr(prefix);
            signedIn = true;
        }
    }
    return signedIn;
}

bool AuthSession::login(const char* emailText, const char* passwordText) {
    if (!emailText || !passwordText || !*emailText || !*passwordText) {
        return false;
    }
    signedInEmail = emailText;
    signedIn = true;
    restored = true;
    store(kCredentialPrefix + signedInEmail);
    return true;
}

bool AuthSession::logout() {
    signedIn = false;
    signedInEmail.clear();
    store("");
    return true;
}

bool AuthSession::isMember() const {
    // With no member domain configured, nobody counts as a member.
    if (!signedIn || memberDomain.empty()) {
        return false;
    }
    const size_t at = signedInEmail.rfind('@');
    // The whole text after the last "@" must match, so a subdomain does not count.
    return at != std::string::npos && equalsIgnoringCase(signedInEmail.substr(at + 1), memberDomain);
}

} // namespace Tulm::Studio
