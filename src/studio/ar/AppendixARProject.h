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

// The document tag under which the template of the AR project's "misc" document is registered.
struct AppendixARProjectMisc {};

// The AR side of a project: the configurations in force for every stage that names none of its own, the POI
// style, the path-finding state, the free-form "misc" settings of the AR client (status bar, guide popups, map
// markers) and the state-machine project. The configuration pointers are plain: whoever follows one checks it
// with `Statable::checkAlive` first. One per project. Main thread only.
class AppendixARProject : public Appendix {
public:
    // Makes the path-finding state and the "misc" document from its template.
    AppendixARProject();
    ~AppendixARProject() override;

    const std::type_info& typeInfo() const override { return typeid(AppendixARProject); }
    const char* typeName() const override { return "AppendixARProject"; }
    TypeFactoryBase* typeFactory() const override;

    IndicatorConfigAR* indicatorConfig = nullptr;
    PathFinderConfigAR* pathFinderConfig = nullptr;
    POIConfigAR* poiConfig = nullptr;
    POIStyleAR* poiStyle = nullptr;
    std::unique_ptr<PathFinderContext> pathFinder;
    std::unique_ptr<DocumentHolder> misc;
    // The state-machine project as the file holds it: kept and written back unchanged until the state-machine
    // editor reads it.
    std::unique_ptr<nlohmann::json> fsm;
};

} // namespace Tulm::Studio::IntegrationUI
