// Opening and saving a large venue's project file (VenueFixture.h: rooms and as many POIs; VELMORA_VENUE_ITEMS
// sets the count, small by default), each in a child process of this program so that its peak resident size is
// its own, beside its peers run as child processes on the same file: python3's json.load and `jq .`. Each
// counter pair is a time in ms and a peak resident size in MiB (wait4's rusage); `ratio` is our open over
// json.load's time, `peak_ratio` our open's peak over jq's, and the save's `ratio` its time over our open's.
#include "BenchFolder.h"
#include "VenueFixture.h"

#include "studio/core/GlobalContext.h"
#include "studio/interchange/LoaderProject.h"
#include "studio/interchange/Saver.h"

#include "Tulm/Core/Logger.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Tulm::Studio::IntegrationUI;

namespace {

struct Quiet : Tulm::Logger {
    void write(const char*) override {}
};

struct ChildRun {
    bool ok = false;
    double ms = 0.0;      // as the child measured its own step, else the wall time of the whole child
    double peakMiB = 0.0; // ru_maxrss
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

ChildRun waitFor(pid_t pid, std::chrono::steady_clock::time_point start) {
    ChildRun run;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        return run;
    }
    run.ms = secondsSince(start) * 1e3;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// A tool on the file, its output thrown away.
ChildRun runTool(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid < 0 ? ChildRun{} : waitFor(pid, start);
}

// The step in a child of this process; the child reports the step's own time (the set-up before it is not
// counted) through a pipe. This process stays small, so the child's peak is what the step needed.
template <typename Step> ChildRun runHere(Step&& step) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return {};
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        Tulm::Logger::install(new Quiet());
        double ms = -1.0;
        const bool ok = step(ms);
        if (::write(pipeEnds[1], &ms, sizeof ms) != sizeof ms) {
            ::_exit(2);
        }
        ::_exit(ok ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    if (pid < 0) {
        ::close(pipeEnds[0]);
        return {};
    }
    double ms = -1.0;
    const bool reported = ::read(pipeEnds[0], &ms, sizeof ms) == sizeof ms;
    ::close(pipeEnds[0]);
    ChildRun run = waitFor(pid, start);
    if (reported && ms >= 0.0) {
        run.ms = ms;
    }
    return run;
}

// The venue's file, written once per run by a child, in a folder of its own removed at exit.
const std::string& venueFile() {
    static const BenchFolder folder("velmora-venue");
    static const std::string path = [] {
        if (folder.path().empty()) {
            return std::string();
        }
        const std::string file = (folder.path() / "venue.vlproj").string();
        const ChildRun made = runHere([&](double&) {
            ProjectPointer project = VenueFixture::makeVenue(VenueFixture::venueItems());
            return ProjectFile::save(*project, file);
        });
        return made.ok ? file : std::string();
    }();
    return path;
}

bool toolsPresent(benchmark::State& state, const std::string& file) {
    if (file.empty() || std::system("command -v jq > /dev/null && command -v python3 > /dev/null") != 0) {
        state.SkipWithError("no venue file, or no jq or python3");
        return false;
    }
    return true;
}

ChildRun openHere(const std::string& file) {
    return runHere([&](double& ms) {
        const auto start = std::chrono::steady_clock::now();
        LoaderProject loader;
        const bool opened = loader.OpenProject(file) != nullptr;
        ms = secondsSince(start) * 1e3;
        return opened;
    });
}

void BM_OpenVenue(benchmark::State& state) {
    const std::string& file = venueFile();
    if (!toolsPresent(state, file)) {
        return;
    }
    ChildRun ours, python, jq;
    for (auto _ : state) {
        ours = openHere(file);
        python = runTool({"python3", "-c", "import json, sys; json.load(open(sys.argv[1], 'rb'))", file});
        jq = runTool({"jq", ".", file});
        if (!ours.ok || !python.ok || !jq.ok) {
            state.SkipWithError("an open failed");
            return;
        }
        state.SetIterationTime(ours.ms / 1e3);
    }
    state.counters["MiB"] = double(std::filesystem::file_size(file)) / (1 << 20);
    state.counters["ms"] = ours.ms;
    state.counters["peak_MiB"] = ours.peakMiB;
    state.counters["python_ms"] = python.ms;
    state.counters["python_peak_MiB"] = python.peakMiB;
    state.counters["jq_ms"] = jq.ms;
    state.counters["jq_peak_MiB"] = jq.peakMiB;
    state.counters["ratio"] = ours.ms / python.ms;
    state.counters["peak_ratio"] = ours.peakMiB / jq.peakMiB;
}
BENCHMARK(BM_OpenVenue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The studio's save of the venue, made in the child beforehand, over the file; beside our own open.
void BM_SaveVenue(benchmark::State& state) {
    const std::string& file = venueFile();
    if (!toolsPresent(state, file)) {
        return;
    }
    ChildRun ours, open;
    for (auto _ : state) {
        ours = runHere([&](double& ms) {
            ProjectPointer project = VenueFixture::makeVenue(VenueFixture::venueItems());
            project->filePath = file;
            const auto start = std::chrono::steady_clock::now();
            const bool saved = Saver::Save(project.get());
            ms = secondsSince(start) * 1e3;
            return saved;
        });
        open = openHere(file);
        if (!ours.ok || !open.ok) {
            state.SkipWithError("a save or an open failed");
            return;
        }
        state.SetIterationTime(ours.ms / 1e3);
    }
    state.counters["ms"] = ours.ms;
    state.counters["peak_MiB"] = ours.peakMiB;
    state.counters["open_ms"] = open.ms;
    state.counters["open_peak_MiB"] = open.peakMiB;
    state.counters["ratio"] = ours.ms / open.ms;
}
BENCHMARK(BM_SaveVenue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
