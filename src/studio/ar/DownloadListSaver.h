#pragma once

namespace Tulm::Studio::IntegrationUI {

class Project;

// The download list beside a saved project file: the files an AR client fetches with the project (the project file,
// the assets AR content and the object layers show, the indicator models) with the CRC-32 and size of each, so
// that a client can tell which of its copies are out of date. Named after the project file with the suffix
// ".download.asset". An indicator model the project's folder lacks and the studio ships (IndicatorModels) is
// written into the folder first, so the client finds it there with the rest. Rebuilt from the project on every call;
// written beside the file and renamed into place, so a failed write keeps the previous list. Main thread only.
class DownloadListSaver {
public:
    static constexpr const char* kSuffix = ".download.asset";

    // True when a list was written; false for a project never saved, one without assets (the stale list is
    // removed) and a write that failed (a line says why; the old list stays).
    static bool Save(Project* project);
    // The project has a file and a readable list beside it.
    static bool Exists(const Project* project);
};

} // namespace Tulm::Studio::IntegrationUI
