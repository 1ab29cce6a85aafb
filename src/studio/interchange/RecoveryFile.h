#pragma once

#include <cstdint>
#include <string>

namespace Tulm::Studio::IntegrationUI {

class Project;

// The unsaved work of a program that was ended from outside (a signal, its window destroyed), kept for the next
// start in the studio's private data folder: one file, readable by the user only and written aside and renamed.
// Its first line is a JSON record of the project's own path ("" for one never saved), as text and as the Base64
// of its bytes (a name need not be UTF-8), and the time it was written; the rest is the project's text as a save
// makes it. Reading takes the record only; recovering streams the text as a project file is opened. Main thread
// only.
class RecoveryFile {
public:
    struct Found {
        // The kept path, byte for byte; "" for a project never saved and for a path recovery does not take (not
        // absolute, or its folder is not there), whose work becomes a new project.
        std::string projectPath;
        int64_t time = 0;      // seconds since the epoch
        int64_t textStart = 0; // where the project's text begins in the file
    };

    // "<data folder>/recovery.vlproj"; "" when the folder cannot be had.
    static std::string path();
    // The largest recovery file this studio could have written here: it holds a project's whole text in memory
    // before it writes one, so no file it kept is larger than the machine's memory and swap.
    static uint64_t maxSize();
    // Keeps the project; false with a line saying why (the file there before stays).
    static bool write(const Project& project, int64_t time);
    // The kept work's record; false when there is none, it was not written by this program, or it is larger than
    // `maxSize` (a warning toast and a line say so; the file stays where it is).
    static bool read(Found& found);
    // Removes the kept work, if any.
    static void remove();
    // Makes the kept work the current project, changed and saving to its own path (a new project without one),
    // and removes the file; false (the file stays) when it does not read or is no longer the work `found` read.
    static bool recover(const Found& found);
};

} // namespace Tulm::Studio::IntegrationUI
