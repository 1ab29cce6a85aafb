// The whole program on an X server of its own: what its main window shows, read back from the real window.
// cpp-httplib first: Xlib's macros (Success, None) would rewrite its names.
#include "RunningArServer.h"

#include "Tulm/Window/WindowTestSupport.h"
#include "TestPaths.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The top-level window whose name begins with `name`, once it is viewable.
::Window findWindow(Display* display, const char* name) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return 0;
    }
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &title) && title && std::string(title).rfind(name, 0) == 0 &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
            found = children[i];
        }
        XFree(title);
    }
    XFree(children);
    return found;
}

// The caller's environment with the program's settings, cache and data moved into `folder`, so that the run leaves
// the user's own studio folders alone.
std::vector<std::string> privateEnvironment(const std::filesystem::path& folder) {
    const char* moved[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "VELMORA_SERVER_URL"};
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string line = *entry;
        const bool replaced = std::any_of(std::begin(moved), std::end(moved), [&](const char* name) {
            return line.rfind(std::string(name) + "=", 0) == 0;
        });
        if (!replaced) {
            result.push_back(line);
        }
    }
    for (const char* name : moved) {
        if (std::string(name) == "VELMORA_SERVER_URL") {
            continue;
        }
        const std::filesystem::path sub = folder / name;
        std::filesystem::create_directories(sub);
        result.push_back(std::string(name) + "=" + sub.string());
    }
    return result;
}

// The colour that most of the window's pixels have, sampled on a grid; none when the window cannot be read.
// `distinct` receives how many different colours the samples hold.
std::optional<Rgb> dominantColour(Display* display, ::Window window, size_t* distinct = nullptr) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return std::nullopt;
    }
    XImage* image =
        XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) {
        return std::nullopt;
    }
    std::vector<std::pair<unsigned long, int>> counts;
    for (int y = 4; y < attributes.height; y += 16) {
        for (int x = 4; x < attributes.width; x += 16) {
            const unsigned long pixel = XGetPixel(image, x, y);
            auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == pixel; });
            if (it == counts.end()) {
                counts.emplace_back(pixel, 1);
            } else {
                ++it->second;
            }
        }
    }
    XDestroyImage(image);
    if (distinct) {
        *distinct = counts.size();
    }
    if (counts.empty()) {
        return std::nullopt;
    }
    const unsigned long pixel = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                    return a.second < b.second;
                                })->first;
    // A 24-bit TrueColor visual: 8 bits each of red, green and blue.
    return Rgb{int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff)};
}

TEST(StudioMain, TheMainWindowShowsTheSignIn) {
    windowtest::PrivateDisplay server;
    server.start("800x600x24");
    Display* display = getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    if (!display) {
        server.stop();
        GTEST_SKIP() << "no X display";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {VELMORA_STUDIO_PROGRAM, nullptr};
    char folderTemplate[] = "/tmp/velmora-main-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::filesystem::path folder = folderTemplate;
    // A server of its own: the version check passes and the landing shows.
    velmoratest::RunningArServer ar;
    std::vector<std::string> environment = privateEnvironment(folder);
    environment.push_back("VELMORA_SERVER_URL=" + ar.url());
    std::vector<char*> envp;
    for (const std::string& line : environment) {
        envp.push_back(const_cast<char*>(line.c_str()));
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The landing draws its background and the form over the whole window: a frame of the clear colour alone
    // would give one colour, the landing many.
    ::Window window = 0;
    std::optional<Rgb> colour;
    size_t distinct = 0;
    // A loaded machine under the sanitizers takes many seconds for the first frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline && distinct < 8) {
        if (!window) {
            window = findWindow(display, "Velmora");
        }
        if (window) {
            colour = dominantColour(display, window, &distinct);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(window, 0u) << "the main window did not appear";
    ASSERT_TRUE(colour) << "the window could not be read";
    EXPECT_GE(distinct, 8u) << "the window shows " << distinct << " colours, dominant " << colour->r << " "
                            << colour->g << " " << colour->b;

    kill(pid, SIGTERM);
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    XCloseDisplay(display);
    server.stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
