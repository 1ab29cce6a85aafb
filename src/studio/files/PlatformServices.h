#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The services the studio takes from the desktop it runs on, as free functions with plain arguments and results so
// that the rest of the code stays free of platform headers. On Linux they follow the XDG base-directory rules, procfs
// and POSIX.
//
// Text results are NUL-terminated, in a buffer per service and per thread; a result stays valid until the same
// service is called again on that thread. Directory results end with "/", and are empty when the directory cannot
// be found or created. Any thread may call these.

// The executable's path; "" when it cannot be read or does not fit in 1,024 bytes.
const char* TulmStudio_GetExecutablePath();
// The executable's directory with a trailing "/"; "" on failure.
const char* TulmStudio_GetExecutableDirectory();
// The user's documents folder (XDG user dirs, else $HOME/Documents), created when missing.
const char* TulmStudio_GetDocumentDirectory();
// The studio's application-data folder, $XDG_DATA_HOME/velmora (created 0700 when missing).
const char* TulmStudio_GetCacheDirectory();
// The studio's private settings folder, $XDG_CONFIG_HOME/velmora: the preference and layout files live here. It is
// created 0700 and refused when it is not a real directory owned by the user. Never the shared temporary folder,
// whose files other users could read or plant.
const char* TulmStudio_GetTemporaryDirectory();

// `text` in Unicode NFC; "" for null. Text that is not valid UTF-8 comes back unchanged.
std::string TulmStudio_PrecomposeUTF8(const char* text);

// Opens a path or a URL with the desktop's default handler (xdg-open, started without a shell, the text as its one
// argument) and waits for it. Returns the opener's exit status; -1 when the text is refused (empty, starting with
// "-", or a URL whose scheme is not http, https, file or mailto) or the opener cannot be started.
int TulmStudio_OpenPath(const char* pathOrUrl);

// The user's locale identifier from LC_ALL, LC_MESSAGES or LANG (the first set), without its codeset and modifier
// ("ko_KR.UTF-8@x" gives "ko_KR"); "" for "C", "POSIX" or none.
std::string TulmStudio_GetAppleLocale();

// Writes `bytes` to `path` readable by the user only (0600): into a new file beside it, then renamed over it, so a
// failed write leaves the previous file as it was and a planted link is replaced, never followed. False on failure.
bool TulmStudio_WritePrivateFile(const std::string& path, std::string_view bytes);

// Reads the whole file unless it is a link, not a regular file, someone else's, writable by others or larger than
// `maxSize` bytes: such a file may have been planted, and `refused` says so. False when nothing was read.
bool TulmStudio_ReadPrivateFile(const std::string& path, std::string& out, bool& refused, long long maxSize);
