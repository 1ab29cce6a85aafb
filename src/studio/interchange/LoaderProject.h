#pragma once

#include "studio/document/Provider.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Project;
class Stage;
class StageGroup;

// One load of a project document: the file (or a text the program carries) parsed into a JSON document, then
// built into a new current project or, a stage at a time, into an existing one. A document that does not read
// leaves the current project as it was: the new project becomes current only once it has been read. Lives for
// one load, on the caller's stack; never touches a project it filled when destroyed. Main thread only.
class LoaderProject {
public:
    struct FormatKey {
        int32_t version = 1;
        int32_t dialect = 0; // the project-file dialect
    };

    LoaderProject();
    ~LoaderProject();
    LoaderProject(const LoaderProject&) = delete;
    LoaderProject& operator=(const LoaderProject&) = delete;

    // Reads and parses the file into the document; false with a FATAL line when it cannot be read or is not JSON.
    bool load(const std::string& path);
    // A new current project from the document, or null (the current project stays) when the document does not
    // read.
    Project* InflateProject();
    // The file streamed into a new current project (ProjectFile::open), never held whole; null (the current
    // project stays) when it cannot be read or does not read.
    Project* OpenProject(const std::string& path);
    // The project text from `start` on in the open file `fd` (a kept recovery file, named `source`), of a project
    // that was at `path` (empty for one never saved), streamed as OpenProject streams a file into the new current
    // project: its relative asset paths resolve against that path, its checksum is the file's there, and it counts
    // as changed until saved from before the expansions hear of it. Null (the current project stays) when the
    // text does not read.
    Project* RecoverProject(int fd, int64_t start, const std::string& path, const std::string& source);
    // Replaces the current project with a new empty one.
    static Project* CreateProject();
    // Reads a project or stage record into the object with this loader's provider.
    template <typename T> bool Deserialize(T* object, const nlohmann::json& json);
    // In-place migration of older content after a whole project was read; empties the undo history.
    static void UpgradeProject(Project* project);
    // The built-in Indoor Template into the document.
    bool ParseIndoorTemplate();
    // The block parsed through a memory stream; false (value null) when it is not JSON.
    static bool parseJsonFromMemory(nlohmann::json& json, const char* data, size_t length);

    // "stages"[index] of the document built into the project in the mode, converted into the project's CRS.
    Stage* InflateStage(size_t index, Project* project, int32_t mode);
    // A new stage in the current project from the Indoor Template's stage.
    static Stage* CreateStageFromTemplate();
    // A stage just read leaves the group reading put it in, so that the add command places it, once; a group that
    // reading made only to hold it goes again. `groupsBefore` are the project's groups before reading.
    static void settleStage(Project* project, Stage* stage, const std::vector<StageGroup*>& groupsBefore);
    // Where new stages go: the selection's current stage group, else the root group.
    static StageGroup* currentStageGroup(Project* project);

    nlohmann::json& document() { return *json; }
    Provider& provider() { return context; }
    const std::string& path() const { return file; }
    const FormatKey& formatKey() const { return format; }

private:
    // The project read from the file becomes the current one, upgraded, with the file's checksum; a recovered one
    // is marked changed before the expansions are told.
    Project* installProject(Project* read, uint32_t checksum, bool recovered = false);

    std::unique_ptr<nlohmann::json> json;
    Provider context;
    std::string file;
    FormatKey format;
};

} // namespace Tulm::Studio::IntegrationUI
