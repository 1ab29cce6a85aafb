#pragma once

#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Project;

// The files a project needs to open whole elsewhere, beyond what its download list names: the file of every live
// asset (models, images, point clouds, street-view captures...) and, for a Potree set, the "hierarchy.bin" and
// "octree.bin" beside its "metadata.json". An upload carries each one that lies inside the project's folder; one
// outside it, missing or unreadable cannot travel and is named to the user. Main thread only.
struct ProjectUploadFiles {
    // Relative to the project file's folder, '/'-separated, each once, in the order of the project's assets.
    std::vector<std::string> inside;
    // The paths as the assets hold them (absolute), each once.
    std::vector<std::string> stranded;

    static ProjectUploadFiles gather(const Project& project);
    // "Not uploaded, outside the project's folder or unreadable: a, b" or empty when every file can travel.
    std::string strandedText() const;
    // After an upload that made its snapshot: "Uploaded without the files outside the project's folder or
    // unreadable: a, b", or empty.
    std::string leftOutText() const;
};

} // namespace Tulm::Studio::IntegrationUI
