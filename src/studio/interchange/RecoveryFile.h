#pragma once

#include <cstdint>
#include <string>

namespace Tulm::Studio::IntegrationUI {

class Project;

// The unsaved work of a program that was ended from outside (a signal, its window destroyed), kept for the next
// start in the studio's private data folder: one file, readable by the user only and written aside and renamed.
// Its first line is a JSON record of the project's own path ("" for one never saved) and the time it was
// written; the rest is the project's text as a save makes it. Main thread only.
class RecoveryFile {
public:
    struct Found {
        std::string projectPath;
        int64_t time = 0; // seconds since the epoch
        std::string text;
    };

    // "<data folder>/recovery.vlproj"; "" when the folder cannot be had.
    static std::string path();
    // Keeps the project; false with a line saying why (the file there before stays).
    static bool write(const Project& project, int64_t time);
    // The kept work; false when there is none or it was not written by this program.
    static bool read(Found& found);
    // Removes the kept work, if any.
    static void remove();
    // Makes the kept work the current project, changed and saving to its own path, and removes the file; false
    // (the file stays) when it does not read.
    static bool recover(const Found& found);
};

} // namespace Tulm::Studio::IntegrationUI
