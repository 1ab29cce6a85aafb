// The account gate against the AR server in process on loopback: one sign-in (the server's scrypt hash included)
// and 1,000 keep-alive pings through the session's own path (a ping from the pool, its future polled as the frames
// do). Floor: libcurl itself on the same endpoints, one reused handle, the same form and cookie. Counters: the
// session's and the floor's time per sign-in and per ping, and their ratio.
#include "studio/account/AuthSession.h"

#include "ar-server/ArServer.h"
#include "services/LoopbackHost.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr int kPings = 1000;

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

struct Server {
    Tulm::ArServer::Server ar{Tulm::ArServer::Settings{}};
    httplib::Server http;
    Tulm::Services::LoopbackHost host;
    Server() {
        ar.open();
        ar.addUser("bench@velmora.dev", "bench password");
        ar.attach(http);
        host.start(http, 0);
    }
};

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SignInAndPings(benchmark::State& state) {
    Server server;
    double signIn = 0, pings = 0, floorSignIn = 0, floorPings = 0;
    for (auto _ : state) {
        Tulm::Studio::AuthSession session;
        session.serverBase = server.host.baseUrl();
        session.credentialPath = "/dev/null/none"; // nothing stored
        session.pingInterval = std::chrono::nanoseconds(0);
        auto start = std::chrono::steady_clock::now();
        if (!session.login("bench@velmora.dev", "bench password")) {
            state.SkipWithError("the sign-in failed");
            return;
        }
        signIn += seconds(start);
        session.keepAlive(); // takes the sign-in over
        start = std::chrono::steady_clock::now();
        const size_t before = server.host.requestCount();
        while (server.host.requestCount() < before + kPings) {
            if (!session.keepAlive()) {
                state.SkipWithError("a ping was refused");
                return;
            }
        }
        pings += seconds(start);

        // The floor: libcurl with one handle, its connection kept alive.
        CURL* curl = curl_easy_init();
        const std::string base = server.host.baseUrl() + "/velmora-server";
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(curl, CURLOPT_URL, (base + "/auth/login").c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "email=bench%40velmora.dev&password=bench%20password");
        start = std::chrono::steady_clock::now();
        curl_easy_perform(curl);
        floorSignIn += seconds(start);
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_URL, (base + "/auth/ping").c_str());
        start = std::chrono::steady_clock::now();
        for (int k = 0; k < kPings; ++k) {
            curl_easy_perform(curl);
        }
        floorPings += seconds(start);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        if (status != 200) {
            state.SkipWithError("the floor's ping was refused");
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters["signin_ms"] = signIn / n * 1e3;
    state.counters["floor_signin_ms"] = floorSignIn / n * 1e3;
    state.counters["ping_us"] = pings / n / kPings * 1e6;
    state.counters["floor_ping_us"] = floorPings / n / kPings * 1e6;
    state.counters["ratio"] = floorSignIn + floorPings > 0 ? (signIn + pings) / (floorSignIn + floorPings) : 0.0;
}
BENCHMARK(BM_SignInAndPings)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
