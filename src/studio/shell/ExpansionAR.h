#pragma once

#include "studio/core/ExpansionBase.h"

namespace Tulm::Studio::IntegrationUI {

// The AR expansion as far as the editor core knows it: its panel-stamping tool (101) places items of type 2.
// Every other hook keeps the base's default until the expansion's own content is built.
class ExpansionAR : public ExpansionBase {
public:
    static constexpr int32_t kPanelStampingTool = 101;
    static constexpr int32_t kPanelItemType = 2;

    const std::type_info& typeInfo() const override { return typeid(ExpansionAR); }
    const char* typeName() const override { return "ExpansionAR"; }

    bool toolItemType(int32_t tool, int32_t& itemType) override;
};

} // namespace Tulm::Studio::IntegrationUI
