// A large asset's upload and download through the sync sessions, against the AR server in process on loopback,
// beside curl(1) on the same endpoints with the same session cookie (the floor: a client that only moves bytes
// between the socket and the file). The asset is a sparse file made at run time, never kept: $VELMORA_SYNC_BENCH_MIB
// MiB, 8 unless set (CI runs it so; 1024 for the manual measure). Counters: MiB/s of ours and of curl, "ratio" (our
// time over curl's), this process's peak resident size and how far it grew over the run (the server's side is in
// this process too): flat, whatever the size, since both ends stream between disk and socket.
#include "studio/account/AuthSession.h"
#include "studio/account/detail/SyncDownloadSessionImpl.h"
#include "studio/account/detail/SyncUploadSessionImpl.h"

#include "ar-server/ArServer.h"
#include "services/LoopbackHost.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/StageGroup.h"
#include "studio/interchange/Saver.h"

#include "BenchFolder.h"

#include "Tulm/Core/Logger.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace Tulm::Studio::IntegrationUI;

namespace {

struct Quiet : Tulm::Logger {
    void write(const char*) override {}
};

uint64_t assetBytes() {
    const char* mib = std::getenv("VELMORA_SYNC_BENCH_MIB");
    const long value = mib ? std::strtol(mib, nullptr, 10) : 8;
    return uint64_t(value > 0 ? value : 8) << 20;
}

double residentMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
        }
    }
    return 0.0;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// curl(1) with the arguments: its wall time, false when it failed.
bool runCurl(const std::vector<std::string>& args, double& seconds) {
    std::vector<char*> argv;
    std::string program = "curl";
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    waitpid(child, &status, 0);
    seconds = since(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The server, a signed-in member, a saved project with the sparse asset beside it, and its list.
struct Bench {
    BenchFolder folder{"velmora-sync-bench"};
    Tulm::ArServer::Server ar{settings(folder.path())};
    httplib::Server http;
    Tulm::Services::LoopbackHost host;
    ProjectPointer project{new Project()};
    std::string asset, list, cookie;
    bool ready = false;

    static Tulm::ArServer::Settings settings(const std::filesystem::path& folder) {
        Tulm::ArServer::Settings s;
        s.memberDomain = "velmora.dev";
        s.hashCost = 1024;
        s.files = (folder / "server-files").string();
        return s;
    }
    Bench() {
        if (folder.path().empty() || !ar.open() || !ar.addUser("bench@velmora.dev", "bench")) {
            return;
        }
        ar.attach(http);
        if (!host.start(http, 0, ar.hostLimits())) {
            return;
        }
        Tulm::Studio::AuthSession& session = Tulm::Studio::AuthSession::instance();
        session.serverBase = host.baseUrl();
        session.memberDomain = "velmora.dev";
        session.credentialPath = (folder.path() / "credential").string();
        if (!session.login("bench@velmora.dev", "bench") || session.cookies().items.empty()) {
            return;
        }
        cookie = session.cookies().items[0].name + "=" + session.cookies().items[0].value;
        project->root = project->create<StageGroup>("Root");
        project->stageGroups.push_back(project->root);
        project->filePath = (folder.path() / "Bench.vlproj").string();
        Tulm::Studio::GlobalContext::Instance()->project = project.get();
        asset = (folder.path() / "asset.bin").string();
        list = (folder.path() / "Bench.download.asset").string();
        ready = Saver::Save(project.get());
    }
    ~Bench() { Tulm::Studio::GlobalContext::Instance()->project = nullptr; }

    // A new asset's bytes (its first eight bytes the round), sparse beyond them, listed with a CRC-32 the server
    // never holds, so that its bridge sends the upload.
    bool freshAsset(uint64_t round) {
        const int fd = ::open(asset.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool made = fd >= 0 && ::pwrite(fd, &round, sizeof round, 0) == sizeof round &&
                          ::ftruncate(fd, off_t(assetBytes())) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        nlohmann::json entry = {
            {"checksum", uint32_t(round * 2654435761u)}, {"path", "asset.bin"}, {"size", assetBytes()}};
        std::ofstream(list, std::ios::binary | std::ios::trunc) << nlohmann::json{{"assets", {entry}}}.dump(4);
        return made;
    }
    template <typename Session> static bool run(Session& session) {
        while (!session.update()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return session.state() == Session::Finished && session.failedCount() == 0;
    }
};

Bench& bench() {
    static Bench instance;
    return instance;
}

void report(benchmark::State& state, double ours, double floor, double growth) {
    const double mib = double(assetBytes()) / double(1 << 20) * double(state.iterations());
    state.counters["MiB"] = double(assetBytes()) / double(1 << 20);
    state.counters["MiB_per_s"] = ours > 0 ? mib / ours : 0;
    state.counters["curl_MiB_per_s"] = floor > 0 ? mib / floor : 0;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
    state.counters["peak_rss_MiB"] = residentMiB("VmHWM:");
    state.counters["rss_growth_MiB"] = growth;
}

void BM_UploadAsset(benchmark::State& state) {
    Tulm::Logger::install(new Quiet());
    Bench& b = bench();
    if (!b.ready) {
        state.SkipWithError("no server or no session");
        return;
    }
    double ours = 0, floor = 0, growth = 0;
    uint64_t round = 0;
    for (auto _ : state) {
        if (!b.freshAsset(++round)) {
            state.SkipWithError("no asset file");
            return;
        }
        resetPeak();
        const double before = residentMiB("VmRSS:");
        auto session = SyncUploadSessionImpl::create(b.project.get(), "Bench", "");
        auto start = std::chrono::steady_clock::now();
        if (!session->start() || !Bench::run(*session)) {
            state.SkipWithError("the upload failed");
            return;
        }
        ours += since(start);
        growth = std::max(growth, residentMiB("VmHWM:") - before);

        // The floor: curl sends the same multipart body to the same snapshot.
        double seconds = 0;
        if (!runCurl({"-sf", "-o", "/dev/null", "-H", "Expect:", "-b", b.cookie, "-F",
                      "snapshot=" + b.project->syncSnapshot, "-F", "path=curl.bin", "-F", "file=@" + b.asset,
                      b.host.baseUrl() + "/velmora-server/api/v1/app/asset/upload"},
                     seconds)) {
            state.SkipWithError("curl's upload failed");
            return;
        }
        floor += seconds;
    }
    report(state, ours, floor, growth);
}
BENCHMARK(BM_UploadAsset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_DownloadAsset(benchmark::State& state) {
    Tulm::Logger::install(new Quiet());
    Bench& b = bench();
    if (!b.ready || !b.freshAsset(1000)) {
        state.SkipWithError("no server or no session");
        return;
    }
    auto upload = SyncUploadSessionImpl::create(b.project.get(), "Bench", "");
    if (!upload->start() || !Bench::run(*upload)) {
        state.SkipWithError("the upload failed");
        return;
    }
    const std::string snapshot = b.project->syncSnapshot;
    // The stored asset's id, for curl.
    std::string id;
    for (const auto& entry : std::filesystem::directory_iterator(b.ar.filesFolder())) {
        if (std::filesystem::file_size(entry.path()) == assetBytes()) {
            id = entry.path().filename().string();
        }
    }
    const std::filesystem::path target = b.folder.path() / "download";
    double ours = 0, floor = 0, growth = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(target);
        std::filesystem::create_directories(target);
        resetPeak();
        const double before = residentMiB("VmRSS:");
        auto session = SyncDownloadSessionImpl::create(snapshot);
        auto start = std::chrono::steady_clock::now();
        if (!session->setFolder(target.string()) || !Bench::run(*session)) {
            state.SkipWithError("the download failed");
            return;
        }
        ours += since(start);
        growth = std::max(growth, residentMiB("VmHWM:") - before);

        double seconds = 0;
        if (id.empty() || !runCurl({"-sf", "-o", (target / "curl.bin").string(), "-b", b.cookie,
                                    b.host.baseUrl() + "/velmora-server/files/asset/" + id},
                                   seconds)) {
            state.SkipWithError("curl's download failed");
            return;
        }
        floor += seconds;
    }
    report(state, ours, floor, growth);
}
BENCHMARK(BM_DownloadAsset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
