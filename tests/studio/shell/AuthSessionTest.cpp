/*
 * Checks signing in, restoring and dropping a sign-in, membership by email domain, and the version
 * check. A session works on a Preference set by pointer before the first call: login() writes a
 * credential into it, keepAlive() restores the user from it and logout() empties it. The session
 * tests use fresh records, while VersionChecker is one shared instance whose cached result
 * outlives a single call.
 */
#include "studio/shell/AuthSession.h"

#include "studio/core/Preference.h"
#include "studio/shell/VersionChecker.h"

#include <gtest/gtest.h>

using Tulm::Studio::AuthSession;
using Tulm::Studio::Preference;
using Tulm::Studio::VersionChecker;

// A null email or password is refused like an empty one. The form of the email is not examined, so
// "no-at-sign" signs in.
TEST(AuthSession, AnyNonEmptyEmailAndPasswordSignIn) {
    struct Case {
        const char* email;
        const char* password;
        bool signedIn;
    };
    const Case cases[] = {
        {"ana@example.org", "s3cr3t!", true}, {"", "s3cr3t!", false},         {"ana@example.org", "", false},
        {nullptr, "s3cr3t!", false},          {"ana", nullptr, false},        {"no-at-sign", "Pa55word", true},
    };
    for (const Case& c : cases) {
        // A new record for each row keeps the credential of an earlier sign-in from being restored
        // by keepAlive() in a row that must be refused.
        Preference record;
        AuthSession session;
        session.preference = &record;
        EXPECT_EQ(session.login(c.email, c.password), c.signedIn) << (c.email ? c.email : "(null)");
        EXPECT_EQ(session.isSignedIn(), c.signedIn);
        EXPECT_EQ(session.keepAlive(), c.signedIn);
        EXPECT_EQ(session.email(), c.signedIn ? c.email : "");
        // Refused rows may hold a null password, which must not reach find().
        if (c.signedIn) {
            EXPECT_EQ(record.credential.find(c.password), std::string::npos) << "no password is stored";
        }
    }
}

TEST(AuthSession, TheStoredSignInComesBackAndLogoutDropsIt) {
    Preference record;
    {
        AuthSession first;
        first.preference = &record;
        // Cleared first, so that the flag seen after login() can only come from login().
        record.changed = false;
        ASSERT_TRUE(first.login("ana@example.org", "secret"));
        EXPECT_TRUE(record.changed);
        EXPECT_FALSE(record.credential.empty());
    }
    // Through the preference file, as the next start reads it.
    Preference reread;
    ASSERT_TRUE(reread.fromText(record.toText(), "test"));
    AuthSession next;
    next.preference = &reread;
    // Setting the preference alone restores nobody; the stored credential is read by keepAlive().
    EXPECT_FALSE(next.isSignedIn()) << "until the first keep-alive";
    EXPECT_TRUE(next.keepAlive());
    EXPECT_EQ(next.email(), "ana@example.org");

    reread.changed = false;
    EXPECT_TRUE(next.logout());
    EXPECT_FALSE(next.isSignedIn());
    // With the credential emptied, keepAlive() has nothing to restore, so logging out is not
    // undone by the next call.
    EXPECT_FALSE(next.keepAlive());
    EXPECT_EQ(next.email(), "");
    EXPECT_EQ(reread.credential, "");
    EXPECT_TRUE(reread.changed);

    // A credential that is not the session's own restores nobody.
    Preference foreign;
    foreign.credential = "some-token";
    AuthSession other;
    other.preference = &foreign;
    EXPECT_FALSE(other.keepAlive());
}

TEST(AuthSession, TheMemberDomainMakesMembers) {
    struct Case {
        const char* domain;
        const char* email;
        bool member;
    };
    const Case cases[] = {
        {"example.org", "ana@example.org", true},    {"example.org", "Ana@EXAMPLE.org", true},
        {"example.org", "ana@sub.example.org", false}, {"example.org", "ana@example.org.evil", false},
        {"example.org", "example.org", false},         {"", "ana@example.org", false},
        {"example.org", "x@y@example.org", true},
    };
    for (const Case& c : cases) {
        Preference record;
        AuthSession session;
        session.preference = &record;
        session.memberDomain = c.domain;
        EXPECT_FALSE(session.isMember()) << "nobody signed in";
        ASSERT_TRUE(session.login(c.email, "p"));
        EXPECT_EQ(session.isMember(), c.member) << c.email << " in " << c.domain;
    }
}

TEST(VersionChecker, TheCheckPassesAndIsCached) {
    VersionChecker& checker = VersionChecker::instance();
    EXPECT_TRUE(VersionChecker::IsValid());
    EXPECT_TRUE(checker.checked);
    EXPECT_EQ(checker.latest, VersionChecker::ProgramVersion);
    EXPECT_EQ(checker.minimum, VersionChecker::ProgramVersion);
    // Falsified by hand to tell a cached answer from a new check, which would come out true again.
    // The update() below redoes the check and also leaves the shared instance valid for other
    // tests.
    checker.valid = false;
    EXPECT_FALSE(VersionChecker::IsValid()) << "later calls answer the cached result";
    checker.update();
    EXPECT_TRUE(VersionChecker::IsValid());
}

// Parts compare as numbers, so 1.10 is above 1.9. Missing parts count as 0, which makes "1.6"
// equal "1.6.0", a suffix such as "-beta" is ignored, and text without digits reads as 0. The
// twenty-digit part does not fit 64 bits and must still rank above 1.
TEST(VersionChecker, ComparesDottedVersionsNumberByNumber) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"1.6.4", "1.6.4", 0}, {"1.6.4", "1.6.5", -1}, {"1.10", "1.9", 1},  {"1.6", "1.6.0", 0},
        {"2", "1.99.99", 1},   {"1.6.4-beta", "1.6.4", 0}, {"", "0", 0},   {"x", "1", -1},
        {"99999999999999999999", "1", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionChecker::compare(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the arguments must give exactly the negated result, so -1, 0 and 1 are the
        // values expected.
        EXPECT_EQ(VersionChecker::compare(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}
