#pragma once

#include <string>

namespace Tulm::Studio::IntegrationUI {

class Project;
class Stage;

// Stages made from the registered stage templates (the new-stage popup's list). Main thread only.
class StageTemplates {
public:
    // A new stage in the project from the named template, with fresh uuids and ids, in the project's current
    // stage group (the root group when there is none); null for an unknown name or a text that does not read.
    static Stage* CreateStageFromTemplate(const std::string& name, Project* project);
};

} // namespace Tulm::Studio::IntegrationUI
