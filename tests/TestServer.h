#pragma once

// A cpp-httplib server on a free loopback port for one test: set up its routes on `server`, then `start`.
#include "services/LoopbackHost.h"

#include <httplib.h>

#include <string>

namespace velmoratest {

struct TestServer {
    httplib::Server server;
    Tulm::Services::LoopbackHost host;

    bool start() { return host.start(server, 0); }
    bool start(const Tulm::Services::LoopbackHost::Limits& limits) { return host.start(server, 0, limits); }
    std::string url(const std::string& path = "") const { return host.baseUrl() + path; }
    ~TestServer() { host.stop(); }
};

// A port nothing listens on: one the system just handed out and took back.
inline uint16_t closedPort() {
    TestServer probe;
    probe.start();
    const uint16_t port = probe.host.port();
    probe.host.stop();
    return port;
}

} // namespace velmoratest
