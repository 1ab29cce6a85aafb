#pragma once

#include "studio/ar/ObjectConfigAR.h"
#include "studio/document/Appendix.h"
#include "studio/document/Uuid.h"

#include <string>

namespace Tulm::Studio::IntegrationUI {

// The AR side of a model item: a class id the AR client groups models by, when and where the client shows the
// model, and the state machine that drives it (nil for none). Every model item gets one when it is made.
class AppendixARModel : public Appendix {
public:
    const std::type_info& typeInfo() const override { return typeid(AppendixARModel); }
    const char* typeName() const override { return "AppendixARModel"; }
    TypeFactoryBase* typeFactory() const override;

    // Follows the custom range.
    void update() override;
    void renderOverlay(Tulm::SceneVisitor* visitor, float seconds) override;

    std::string classId;
    ObjectConfigAR objectConfig;
    Uuid fsm;
};

} // namespace Tulm::Studio::IntegrationUI
