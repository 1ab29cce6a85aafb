/*
 * Finds the desktop's folders, locale and executable, opens paths and URLs, and reads and writes
 * files meant for one user. The folder lookups share a chain: an absolute environment value wins,
 * then a fallback below the home directory. The app folders then pass an ownership and mode check,
 * and the final text is copied into a thread-local buffer by `store`. Lookup failures travel as
 * empty strings through every step, so each caller tests only for emptiness.
 */
#include "studio/files/PlatformServices.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Core/ReplaceFile.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr size_t BUFFER_SIZE = 1025;
constexpr const char* APP_FOLDER = "velmora";

using Buffer = char[BUFFER_SIZE];

// Texts longer than the buffer are cut, as the callers expect fixed buffers.
const char* store(Buffer& buffer, const std::string& text) {
    // One byte is kept back for the terminator: 1,024 bytes fit whole, while a text of 2,000 bytes
    // keeps its first 1,024.
    const size_t n = std::min(text.size(), BUFFER_SIZE - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return buffer;
}

// Empty text stays empty, since adding a slash would turn a failed lookup into "/", the root
// folder.
std::string withSlash(std::string text) {
    if (!text.empty() && text.back() != '/') {
        text.push_back('/');
    }
    return text;
}

// An absolute path from the environment; relative values are invalid under the XDG rules and ignored.
std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return (value && value[0] == '/') ? std::string(value) : std::string();
}

// HOME wins when it is absolute; otherwise the password database is asked for the real user's
// entry.
std::string homeDirectory() {
    std::string home = absoluteEnv("HOME");
    if (!home.empty()) {
        return home;
    }
    struct passwd entry;
    struct passwd* found = nullptr;
    char text[4096];
    // getpwuid_r returns 0 with `found` null when the user has no entry, so both are tested. The
    // strings of `entry` point into `text`, and the returned std::string copies the path before
    // that array goes away.
    if (getpwuid_r(getuid(), &entry, text, sizeof(text), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

std::string xdgHome(const char* variable, const char* fallbackUnderHome) {
    std::string dir = absoluteEnv(variable);
    if (!dir.empty()) {
        return dir;
    }
    const std::string home = homeDirectory();
    return home.empty() ? std::string() : home + "/" + fallbackUnderHome;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs, whose values are "$HOME/..." or absolute, in double quotes.
std::string userDocumentsDirectory(const std::string& configHome, const std::string& home) {
    std::ifstream file(configHome + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    while (std::getline(file, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) {
            continue;
        }
        // The key includes the opening quote, so `open` is the first character of the value. For
        // XDG_DOCUMENTS_DIR="$HOME/Docs" at the line's start, `open` is 19 and `close` 29;
        // dropping the five characters of $HOME leaves "/Docs", which with home /home/u gives
        // /home/u/Docs.
        const size_t open = start + key.size();
        const size_t close = line.find('"', open);
        if (close == std::string::npos) {
            return {};
        }
        std::string value = line.substr(open, close - open);
        if (value.rfind("$HOME", 0) == 0) {
            value = home + value.substr(5);
        }
        return value.empty() || value[0] != '/' ? std::string() : value;
    }
    return {};
}

// Creates `dir` (parents with the usual mode, the folder itself 0700) and accepts it only as a real directory of
// this user, tightening its mode when others could reach it.
bool makePrivateDirectory(const std::string& dir, const char* service) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dir).parent_path(), ec);
    // A folder that already exists is no failure here, as the checks below decide whether it is
    // accepted. An error in creating the parents is not tested on its own: mkdir then fails and
    // reports it.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        Tulm::Logger::warn(fmt::runtime(std::string(service) + "() -> cannot create folder : {}"), dir);
        return false;
    }
    struct stat info;
    // lstat looks at the entry itself, so a symbolic link fails the directory test even when it
    // points to a directory.
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        Tulm::Logger::warn(fmt::runtime(std::string(service) + "() -> not a private folder of this user : {}"), dir);
        return false;
    }
    // The mask 077 covers all group and other bits: a mode of 0755 leaves 055 and is tightened,
    // 0700 leaves 0 and is left alone.
    if ((info.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
        Tulm::Logger::warn(fmt::runtime(std::string(service) + "() -> cannot make folder private : {}"), dir);
        return false;
    }
    return true;
}

// With HOME=/home/u, no variable set and the fallback ".config", the result is
// "/home/u/.config/velmora/". A folder that fails the privacy check gives "", just like a missing
// home.
const char* appFolder(Buffer& buffer, const char* variable, const char* fallback, const char* service) {
    const std::string base = xdgHome(variable, fallback);
    if (base.empty()) {
        return store(buffer, "");
    }
    const std::string dir = base + "/" + APP_FOLDER;
    return store(buffer, makePrivateDirectory(dir, service) ? withSlash(dir) : std::string());
}

// RFC 3986: a scheme is a letter followed by letters, digits, "+", "-" or ".", then ":".
std::string schemeOf(const char* text) {
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) {
        return {};
    }
    std::string scheme;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ':') {
            return scheme;
        }
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return {};
        }
        scheme.push_back(static_cast<char>(std::tolower(c)));
    }
    return {};
}

} // namespace

const char* TulmStudio_GetExecutablePath() {
    thread_local Buffer buffer;
    // readlink adds no terminator and cuts silently. Offering it the full 1,025 bytes makes a cut
    // visible: a count of 1,025 may be a longer path and is treated as a failure, while 1,024
    // still leaves room for the terminator.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, BUFFER_SIZE);
    if (n < 0 || static_cast<size_t>(n) >= BUFFER_SIZE) {
        buffer[0] = '\0';
        return buffer;
    }
    buffer[n] = '\0';
    return buffer;
}

const char* TulmStudio_GetExecutableDirectory() {
    thread_local Buffer buffer;
    const std::string path = TulmStudio_GetExecutablePath();
    if (path.empty()) {
        return store(buffer, "");
    }
    // The path is composed to NFC and cleaned of "." and ".." by text alone, without touching the
    // disk: /opt/app/bin/studio becomes /opt/app/bin/.
    const std::filesystem::path normal =
        std::filesystem::path(TulmStudio_PrecomposeUTF8(path.c_str())).lexically_normal();
    return store(buffer, withSlash(normal.parent_path().string()));
}

const char* TulmStudio_GetDocumentDirectory() {
    thread_local Buffer buffer;
    const std::string home = homeDirectory();
    if (home.empty()) {
        return store(buffer, "");
    }
    std::string dir = userDocumentsDirectory(xdgHome("XDG_CONFIG_HOME", ".config"), home);
    if (dir.empty()) {
        dir = home + "/Documents";
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The test is on the outcome, not on the creation's error code, so a folder that already
    // existed passes, as does a link to one.
    if (!std::filesystem::is_directory(dir, ec)) {
        Tulm::Logger::warn("TulmStudio_GetDocumentDirectory() -> cannot create folder : {}", dir);
        return store(buffer, "");
    }
    return store(buffer, withSlash(TulmStudio_PrecomposeUTF8(dir.c_str())));
}

const char* TulmStudio_GetCacheDirectory() {
    thread_local Buffer buffer;
    return appFolder(buffer, "XDG_DATA_HOME", ".local/share", "TulmStudio_GetCacheDirectory");
}

const char* TulmStudio_GetTemporaryDirectory() {
    thread_local Buffer buffer;
    return appFolder(buffer, "XDG_CONFIG_HOME", ".config", "TulmStudio_GetTemporaryDirectory");
}

std::string TulmStudio_PrecomposeUTF8(const char* text) {
    if (!text) {
        return {};
    }
    // GLib returns a new string that must be released with g_free, or null when the input is not
    // valid UTF-8.
    gchar* composed = g_utf8_normalize(text, -1, G_NORMALIZE_NFC);
    if (!composed) {
        return text;
    }
    std::string result(composed);
    g_free(composed);
    return result;
}

// Blocks the calling thread until the opener exits. A leading "-" is refused because the opener
// would take it as an option, not as a path.
int TulmStudio_OpenPath(const char* pathOrUrl) {
    if (!pathOrUrl || pathOrUrl[0] == '\0' || pathOrUrl[0] == '-') {
        Tulm::Logger::warn("TulmStudio_OpenPath() -> refused : {}", pathOrUrl ? pathOrUrl : "");
        return -1;
    }
    const std::string scheme = schemeOf(pathOrUrl);
    if (!scheme.empty() && scheme != "http" && scheme != "https" && scheme != "file" && scheme != "mailto") {
        Tulm::Logger::warn("TulmStudio_OpenPath() -> refused scheme : {}", scheme);
        return -1;
    }
    char opener[] = "xdg-open";
    std::string argument(pathOrUrl);
    // argv needs writable char pointers, hence the local array and the string copy; both outlive
    // the spawn call.
    char* argv[] = {opener, argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns the error number itself, so the message is built from
    // `error` and not from errno.
    const int error = ::posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
    if (error != 0) {
        Tulm::Logger::warn("TulmStudio_OpenPath() -> cannot start xdg-open : {}", std::strerror(error));
        return -1;
    }
    int status = 0;
    // A signal may interrupt the wait, which is then repeated; giving up there would leave the
    // child unreaped.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // An opener ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A variable set to "" counts as unset. The first one with text decides alone: LC_ALL=C gives ""
// even when LANG names a locale. The codeset is cut before the comparison, so "C.UTF-8" also gives
// "".
std::string TulmStudio_GetAppleLocale() {
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && v[0] != '\0') {
            value = v;
            break;
        }
    }
    if (!value) {
        return {};
    }
    std::string locale(value);
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale == "C" || locale == "POSIX") {
        return {};
    }
    return locale.substr(0, 63);
}

bool TulmStudio_WritePrivateFile(const std::string& path, std::string_view bytes) {
    const Tulm::FileReplaced replaced = Tulm::replaceFile(path, bytes, Tulm::FileMode::PRIVATE);
    // This failure is told apart so that the log names the file that could not be created, which
    // is not `path`.
    if (replaced.failure == Tulm::FileReplaced::CREATE_ASIDE) {
        Tulm::Logger::warn("TulmStudio_WritePrivateFile() -> cannot create file : {}", replaced.aside);
        return false;
    }
    if (!replaced) {
        Tulm::Logger::warn("TulmStudio_WritePrivateFile() -> write failed : {}", path);
        return false;
    }
    return true;
}

// `out` is left alone until the file has passed the checks. A file that does not exist gives false
// with `refused` false, which lets callers tell it from a rejected one.
bool TulmStudio_ReadPrivateFile(const std::string& path, std::string& out, bool& refused, long long maxSize) {
    refused = false;
    // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link. O_NONBLOCK
    // keeps open from hanging on a FIFO without a writer, which the regular-file test then
    // rejects.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        refused = errno == ELOOP;
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // The checks use the open descriptor, so they concern the very file that is read, even if the
    // path is replaced meanwhile. Mode 0644 passes and 0664 does not; a size equal to `maxSize`
    // passes.
    if (!ok || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
        st.st_size > maxSize) {
        ::close(fd);
        refused = true;
        return false;
    }
    out.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // After a read error `out` holds the bytes that came before it, so callers must go by the
        // result.
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}
