#include "studio/document/PlanViewRecord.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

void PlanViewRecord::add(PlanObject* object) {
    if (object && members.insert(object).second) {
        shown.push_back(object);
    }
}

void PlanViewRecord::remove(PlanObject* object) {
    if (members.erase(object) != 0) {
        shown.erase(std::find(shown.begin(), shown.end(), object));
    }
}

void PlanViewRecord::clear() {
    shown.clear();
    members.clear();
}

} // namespace Tulm::Studio::IntegrationUI
