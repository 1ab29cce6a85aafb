#pragma once

#include "ScopedLogLevel.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/Window/WindowManager.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace windowtest {

// Collects log lines while installed.
class RecordingSink : public Tulm::Logger {
public:
    void write(const char* line) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(line);
    }
    bool contains(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Installs a recording sink that sees every level for its lifetime.
class LogCapture {
public:
    LogCapture() : sink(new RecordingSink()) { Tulm::Logger::install(sink); }
    ~LogCapture() { Tulm::Logger::install(new Tulm::Logger()); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    RecordingSink* sink;

private:
    ScopedLogLevel level{Tulm::Logger::VERBOSE};
};

// Standard output of a shell command (the command is a fixed test string).
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof(buffer), pipe)) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    return out;
}

inline bool haveTool(const char* tool) {
    return run(std::string("command -v ") + tool).size() > 0;
}

// Polls `predicate` (pumping SDL's queue in between) until it holds or the time is up.
inline bool waitFor(const std::function<bool()>& predicate, int milliseconds = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (predicate()) {
            return true;
        }
        SDL_PumpEvents();
        SDL_Delay(5);
    }
    return predicate();
}

// A private X server for this test process, so that windows, the pointer and the keyboard focus of tests running
// in parallel do not meet. Falls back to the display in the environment when Xvfb cannot start.
class PrivateDisplay {
public:
    // `extra`: one more server option, such as "-extension" (with `extraValue` "GLX": a server without OpenGL).
    void start(const char* screen = "1280x800x24", const char* extra = nullptr, const char* extraValue = nullptr) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        // Without -noreset the server resets whenever its last client leaves, under the feet of the next test.
        std::vector<const char*> argv = {"Xvfb",   "-displayfd", fd.c_str(), "-screen",  "0",
                                         screen,   "-nolisten",  "tcp",      "-noreset"};
        for (const char* option : {extra, extraValue}) {
            if (option) {
                argv.push_back(option);
            }
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char* const*>(argv.data()), environ) != 0) {
            pid = -1;
        }
        close(fds[1]);
        std::string number;
        pollfd p = {fds[0], POLLIN, 0};
        while (pid > 0 && poll(&p, 1, 5000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            setenv("DISPLAY", (":" + number).c_str(), 1);
        } else {
            stop();
        }
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

private:
    pid_t pid = -1;
};

// A context with the managers the window library works with: its window manager and the scene graph's.
inline Tulm::Context* newWindowContext(uint8_t backend) {
    auto* context = new Tulm::Context(nullptr, backend);
    Tulm::WindowManager::install(*context);
    Tulm::NodeManager::install(*context);
    Tulm::EventManager::install(*context);
    Tulm::TweenManager::install(*context);
    return context;
}

// One SDL video subsystem on X11 and one OpenGL engine context for every test of a process.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        display().start();
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        context = newWindowContext(1);
    }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
        SDL_Quit();
        display().stop();
    }
    static PrivateDisplay& display() {
        static PrivateDisplay instance;
        return instance;
    }
    void SetUp() override {
        if (!getenv("DISPLAY")) {
            GTEST_SKIP() << "no X display";
        }
    }
    static inline Tulm::Context* context = nullptr;
};

} // namespace windowtest
