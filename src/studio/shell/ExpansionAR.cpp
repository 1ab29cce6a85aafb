/*
 * Matches a single tool number and gives its item type; other tools leave `itemType` untouched.
 */
#include "studio/shell/ExpansionAR.h"

namespace Tulm::Studio::IntegrationUI {

bool ExpansionAR::toolItemType(int32_t tool, int32_t& itemType) {
    if (tool != kPanelStampingTool) {
        return false;
    }
    itemType = kPanelItemType;
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
