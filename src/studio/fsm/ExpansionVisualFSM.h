#pragma once

#include "studio/core/ExpansionBase.h"

namespace Tulm::VisualFSM {

// Until the AR expansion carries the state-machine editor (its window entry, and the machines loaded and saved
// with the AR project appendix), this expansion gives the editor its window: the Window menu entry, the
// per-frame update, and an editor project for each studio project, which has no machines to give yet. Main
// thread only.
class ExpansionVisualFSM : public Studio::IntegrationUI::ExpansionBase {
public:
    const std::type_info& typeInfo() const override { return typeid(ExpansionVisualFSM); }
    const char* typeName() const override { return "ExpansionVisualFSM"; }

    void initialize() override;
    void render() override;
    void renderWindowMenu() override;
    void onProjectLoaded(Studio::IntegrationUI::Project* project) override;
};

} // namespace Tulm::VisualFSM
