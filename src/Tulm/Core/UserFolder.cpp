/*
 * Finds the user's cache directory and makes a private folder two levels below it. The lookup
 * falls through from the environment to the password entry, and each level is then created or
 * checked for ownership before its path is handed out.
 */
#include "Tulm/Core/UserFolder.h"

#include "Tulm/Core/Logger.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace Tulm {

std::string userCacheHome() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // An unset, empty or relative value fails this test and falls through to the next source.
    if (xdg && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return std::string(home) + "/.cache";
    }
    char buffer[4096];
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return std::string(found->pw_dir) + "/.cache";
    }
    return {};
}

bool ownFolder(const std::string& path, bool restrict, const char* caller) {
    if (::mkdir(path.c_str(), 0700) == 0) {
        return true;
    }
    if (errno != EEXIST) {
        Logger::fatal("{} -> cannot create folder ({}) : {}", caller, std::strerror(errno), path);
        return false;
    }
    // lstat does not follow links, so a link to a directory fails S_ISDIR here.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        Logger::fatal("{} -> not a folder of this user : {}", caller, path);
        return false;
    }
    // A mode of 0755 gives 0755 & 077 = 055, which is not zero, so the folder is set to 0700.
    if (restrict && (status.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        Logger::fatal("{} -> cannot make folder private : {}", caller, path);
        return false;
    }
    return true;
}

std::string privateCacheFolder(const char* name, const char* caller) {
    const std::string cache = userCacheHome();
    if (cache.empty()) {
        Logger::fatal("{} -> no cache folder : {}", caller, "HOME");
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(cache, error);
    const std::string app = cache + "/velmora";
    const std::string folder = app + "/" + name;
    // The order matters: mkdir makes a single level, so the outer folder must exist before the
    // inner one is tried.
    if (!ownFolder(app, false, caller) || !ownFolder(folder, true, caller)) {
        return {};
    }
    return folder;
}

} // namespace Tulm
