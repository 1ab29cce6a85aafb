#pragma once

// The AR server in process on a free loopback port, with the accounts "ana@velmora.dev" (a member) and
// "bo@example.org", both with the password "secret", a cheap hash so that tests stay quick, and its uploaded files
// in a folder of its own that goes with it.
#include "TestServer.h"

#include "ar-server/ArServer.h"

namespace velmoratest {

struct RunningArServer : TestServer {
    Tulm::ArServer::Server ar;

    static Tulm::ArServer::Settings quick() {
        Tulm::ArServer::Settings s;
        s.memberDomain = "velmora.dev";
        s.hashCost = 1024;
        return s;
    }
    explicit RunningArServer(Tulm::ArServer::Settings settings = quick()) : ar(std::move(settings)) {
        ar.open();
        ar.addUser("ana@velmora.dev", "secret");
        ar.addUser("bo@example.org", "secret");
        ar.attach(server);
        start(ar.hostLimits());
    }
};

} // namespace velmoratest
