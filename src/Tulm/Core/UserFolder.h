#pragma once

#include <string>

namespace Tulm {

// The user's own folders for what the engine keeps between runs, never the shared temporary directory.

// $XDG_CACHE_HOME when it is absolute, else the home's .cache ($HOME, then the password entry); "" without one.
std::string userCacheHome();

// Makes `path` (mode 0700) or accepts it when it is a directory of this user and not a link; `restrict` also takes
// group and other access away from one that exists. False with a FATAL line "<caller> -> ..." otherwise.
bool ownFolder(const std::string& path, bool restrict, const char* caller);

// The program's private cache folder `name` under userCacheHome()/velmora, made when missing (0700, and its
// parents); "" with a FATAL line when it cannot be had or is not the user's.
std::string privateCacheFolder(const char* name, const char* caller);

} // namespace Tulm
