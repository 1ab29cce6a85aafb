/*
 * Each object enters or leaves the vector and the set together; the set answers membership, so the
 * linear search runs only for an object known to be shown.
 */
#include "studio/document/PlanViewRecord.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

void PlanViewRecord::add(Tulm::Plan::Object* object) {
    if (object && members.insert(object).second) {
        shown.push_back(object);
    }
}

void PlanViewRecord::remove(Tulm::Plan::Object* object) {
    if (members.erase(object) != 0) {
        shown.erase(std::find(shown.begin(), shown.end(), object));
    }
}

void PlanViewRecord::clear() {
    shown.clear();
    members.clear();
}

} // namespace Tulm::Studio::IntegrationUI
