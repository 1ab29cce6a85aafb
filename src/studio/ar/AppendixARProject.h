#pragma once

#include "studio/document/Appendix.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace Tulm::Studio::IntegrationUI {

class DocumentHolder;
class IndicatorConfigAR;
class POIConfigAR;
class POIStyleAR;
class PathFinderConfigAR;
class PathFinderContext;
class Project;

// The document tag under which the template of the AR project's "misc" document is registered.
struct AppendixARProjectMisc {};

// The AR side of a project: the configurations in force for every stage that names none of its own, the POI
// style, the path-finding state, the free-form "misc" settings of the AR client (status bar, guide popups, map
// markers) and the state-machine project. The configuration pointers are plain: whoever follows one checks it
// with `Statable::checkAlive` first. One per project. Main thread only.
//
// The state machines are kept as the file held them. The state-machine editor, one per process, edits those of
// the project it shows: they are handed to it once the project is the editor's (not while a file is read, which
// may still fail), and written from it only when they changed since; otherwise the kept value is written as it
// was read.
class AppendixARProject : public Appendix {
public:
    // Makes the path-finding state and the "misc" document from its template.
    AppendixARProject();
    ~AppendixARProject() override;

    const std::type_info& typeInfo() const override { return typeid(AppendixARProject); }
    const char* typeName() const override { return "AppendixARProject"; }
    TypeFactoryBase* typeFactory() const override;

    // Once a frame: the path finder follows the project.
    void update() override;

    // Gives the state-machine editor the machines of the project's AR appendix (none without one). A value that
    // does not read leaves the editor without a document and the value kept for the next save; told in a toast.
    static void loadStateMachines(Project* project);
    // The "fsm" value to write: the editor's machines when they are this appendix's and changed, else the kept
    // value.
    void writeStateMachines(nlohmann::ordered_json& out) const;
    // Whether the editor holds this appendix's machines.
    bool isEditingStateMachines() const;

    IndicatorConfigAR* indicatorConfig = nullptr;
    PathFinderConfigAR* pathFinderConfig = nullptr;
    POIConfigAR* poiConfig = nullptr;
    POIStyleAR* poiStyle = nullptr;
    std::unique_ptr<PathFinderContext> pathFinder;
    std::unique_ptr<DocumentHolder> misc;
    // The state-machine project as the file holds it.
    std::unique_ptr<nlohmann::json> fsm;
    // The Miscellaneous window of the project panel is open; never written.
    bool miscellaneousOpen = false;
};

} // namespace Tulm::Studio::IntegrationUI
