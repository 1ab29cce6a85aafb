#pragma once

#include <string>

// Where the streaming conversion of a source file writes its chunk files. Every directory lives under a private
// root, $XDG_CACHE_HOME/velmora/streaming (mode 0700; $HOME/.cache when XDG_CACHE_HOME is unset), in a folder of
// the process named by its id, which holds a ".lock" file that the process keeps locked (flock) while it runs.
// A source's directory is always newly made: a name that exists already is never taken over. Any thread may call
// these; one lock guards the table of remembered directories.
namespace Tulm::PointCloudFileFormat {

// The source's output directory: root/<pid>/<parent>_<stem>_<ext>_<n>, with parent the stem of the source's
// folder name, stem and ext those of the file name (NFC, shortened to fit a file name), and n drawn from 0 to 999
// (another number when that name exists). Made on the first call for the source; later calls, also through another
// path to the same file (relative, with dot parts or links), return the same directory. "" with a FATAL line when
// it cannot be made.
std::string streamingDirectory(const std::string& sourcePath);

// Forgets every remembered directory (they stay on disk); the next call for a source makes a new one.
void clearStreamingDirectories();

// Forgets the directory of one source only, for when its last user goes while other sources still stream.
void forgetStreamingDirectory(const std::string& sourcePath);

// The private root, made when missing; "" with a FATAL line when it cannot be made or is not ours.
std::string streamingRoot();

// Removes a source's directory with its chunk files; only a directory of this process's folder.
void removeStreamingOutput(const std::string& directory);

// The root a source's directory lies under (two levels up).
std::string streamingRootOf(const std::string& directory);

// Removes the folders that processes no longer running left under `root` (a root `streamingRoot` gave): folders
// named by a process id that hold a ".lock" no process holds. With `includeOwn` this process's folder goes too
// (its lock is given up and every remembered directory forgotten). Anything else under the root, and the root,
// stay; a root that is not there is left alone (never made).
void sweepStreamingRoot(const std::string& root, bool includeOwn);

} // namespace Tulm::PointCloudFileFormat
