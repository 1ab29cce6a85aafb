// Opening and saving a large venue's project file (VenueFixture.h: rooms and as many POIs; VELMORA_VENUE_ITEMS
// sets the count, small by default, 100000 for the venue the figures are quoted for), each in a child process of
// this program so that its peak resident size is its own, beside its peers run as child processes on the same
// file: Debian's python3 (/usr/bin/python3) json.load and `jq .`. Each counter pair is a time in ms and a peak
// resident size in MiB (wait4's rusage); `ratio` is our open over json.load's time, `jq_ratio` over jq's,
// `peak_ratio` our open's peak over jq's, and the save's `ratio` its time over our open's. On a shared machine
// VELMORA_VENUE_TURNS (1 by default) runs the three in turn as many times and reports the medians. The settle
// benchmark times the unsaved-work rule's first frame of the opened venue against the bytes a save would write,
// which that frame once made.
#include "BenchFolder.h"
#include "VenueFixture.h"

#include "studio/core/GlobalContext.h"
#include "studio/interchange/LoaderProject.h"
#include "studio/interchange/Saver.h"
#include "studio/interchange/UnsavedWork.h"

#include "Tulm/Core/Logger.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// Debian's python3, whose json module the figures are quoted against; another on the path only without it.
const char* pythonProgram() {
    return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

bool toolsPresent(benchmark::State& state, const std::string& file) {
    const std::string check =
        std::string("command -v jq > /dev/null && command -v ") + pythonProgram() + " > /dev/null";
    if (file.empty() || std::system(check.c_str()) != 0) {
        state.SkipWithError("no venue file, or no jq or python3");
        return false;
    }
    return true;
}

int turns() {
    const char* value = std::getenv("VELMORA_VENUE_TURNS");
    const long count = value ? std::strtol(value, nullptr, 10) : 0;
    return count > 0 ? static_cast<int>(count) : 1;
}

// The median of the runs' times, with the peak of the same run.
ChildRun median(std::vector<ChildRun> runs) {
    std::sort(runs.begin(), runs.end(), [](const ChildRun& a, const ChildRun& b) { return a.ms < b.ms; });
    return runs[runs.size() / 2];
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
        std::vector<ChildRun> oursRuns, pythonRuns, jqRuns;
        for (int turn = 0; turn < turns(); ++turn) {
            oursRuns.push_back(openHere(file));
            pythonRuns.push_back(
                runTool({pythonProgram(), "-c", "import json, sys; json.load(open(sys.argv[1], 'rb'))", file}));
            jqRuns.push_back(runTool({"jq", ".", file}));
            if (!oursRuns.back().ok || !pythonRuns.back().ok || !jqRuns.back().ok) {
                state.SkipWithError("an open failed");
                return;
            }
        }
        ours = median(oursRuns);
        python = median(pythonRuns);
        jq = median(jqRuns);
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
    state.counters["jq_ratio"] = ours.ms / jq.ms;
    state.counters["peak_ratio"] = ours.peakMiB / jq.peakMiB;
    state.counters["turns"] = turns();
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

// The venue opened as the file action opens it, then the unsaved-work rule's first frame of it (its baseline);
// beside it, the bytes a save would write made into their checksum, which that frame once made.
void BM_SettleVenue(benchmark::State& state) {
    const std::string& file = venueFile();
    if (file.empty()) {
        state.SkipWithError("no venue file");
        return;
    }
    double settleMs = 0.0, checksumMs = 0.0;
    for (auto _ : state) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const ChildRun run = runHere([&](double& ms) {
            ::close(pipeEnds[0]);
            LoaderProject loader;
            Project* project = loader.OpenProject(file);
            if (!project) {
                return false;
            }
            UnsavedWork::Observe();
            const auto start = std::chrono::steady_clock::now();
            UnsavedWork::Settle();
            ms = secondsSince(start) * 1e3;
            uint32_t crc = 0;
            const auto compare = std::chrono::steady_clock::now();
            const bool made = ProjectFile::checksum(*project, crc);
            const double compareMs = secondsSince(compare) * 1e3;
            const bool sent = ::write(pipeEnds[1], &compareMs, sizeof compareMs) == sizeof compareMs;
            return made && sent && !UnsavedWork::HasChanges();
        });
        ::close(pipeEnds[1]);
        const bool received = ::read(pipeEnds[0], &checksumMs, sizeof checksumMs) == sizeof checksumMs;
        ::close(pipeEnds[0]);
        if (!run.ok || !received) {
            state.SkipWithError("the open or the settle failed");
            return;
        }
        settleMs = run.ms;
        state.SetIterationTime(settleMs / 1e3);
    }
    state.counters["settle_ms"] = settleMs;
    state.counters["checksum_ms"] = checksumMs;
    state.counters["ratio"] = checksumMs > 0.0 ? settleMs / checksumMs : 0.0;
}
BENCHMARK(BM_SettleVenue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
