#pragma once

// The process-wide sign-in session, whose server and cookies the sync uses, signed in against a test's server for
// the test's life; its settings are back afterwards.
#include "studio/account/AuthSession.h"

#include "Tulm/Net/HttpClient.h"

#include <filesystem>
#include <string>

namespace velmoratest {

class SignedInSession {
public:
    SignedInSession(const std::string& base, const std::filesystem::path& folder,
                    const std::string& email = "ana@velmora.dev") {
        Tulm::Studio::AuthSession& session = Tulm::Studio::AuthSession::instance();
        saved = {session.serverBase, session.memberDomain, session.credentialPath};
        session.serverBase = base;
        session.memberDomain = "velmora.dev";
        session.credentialPath = (folder / "credential").string();
        signedIn = session.login(email.c_str(), "secret");
    }
    ~SignedInSession() {
        Tulm::Studio::AuthSession& session = Tulm::Studio::AuthSession::instance();
        session.logout();
        session.serverBase = saved.base;
        session.memberDomain = saved.domain;
        session.credentialPath = saved.credential;
    }
    SignedInSession(const SignedInSession&) = delete;
    SignedInSession& operator=(const SignedInSession&) = delete;

    bool signedIn = false;

private:
    struct {
        std::string base, domain, credential;
    } saved;
};

} // namespace velmoratest
