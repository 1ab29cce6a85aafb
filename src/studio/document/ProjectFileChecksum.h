#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace Tulm::Studio::IntegrationUI {

class Project;
struct ProjectIdCounters;

// The CRC-32 ProjectFile::checksum gives, made over many calls that each take about the time they are given, so
// that a project too large to compare within a frame is compared over many frames without holding one. The
// project may change between calls, and then the result mixes two states: the caller starts over when it did.
// The run holds no item of the project: each call finds the layer it was writing in the project again, and a layer
// gone meanwhile ends the run lost, unread. Main thread only.
class ProjectFileChecksum {
public:
    using Duration = std::chrono::steady_clock::duration;

    ProjectFileChecksum();
    ~ProjectFileChecksum();
    ProjectFileChecksum(const ProjectFileChecksum&) = delete;
    ProjectFileChecksum& operator=(const ProjectFileChecksum&) = delete;

    // Starts over on the project as it is now, with the id counters as ProjectFile::checksum takes them: the text
    // but for the layers' items is made at once. False when no writer is registered.
    bool start(const Project& project, const ProjectIdCounters* written);
    // Goes on for about `budget` (a few items more); true once the run is over, found or lost.
    bool resume(const Project& project, Duration budget);
    bool running() const;
    // Over, but not counted whole: a layer it was to write is no longer in the project.
    bool lost() const;
    // The checksum of a run that is over and not lost.
    uint32_t crc() const;
    void stop();

private:
    struct Run;
    std::unique_ptr<Run> run;
};

} // namespace Tulm::Studio::IntegrationUI
