#pragma once

#include "studio/document/PointerHash.h"

#include <tsl/robin_set.h>

#include <vector>

namespace Tulm::Studio::IntegrationUI {

class PlanObject;

// What one screen's plan view shows: its objects in drawing order, and a set of them for the questions the
// editor asks per object. Main thread only.
class PlanViewRecord {
public:
    // An object already shown is not added twice.
    void add(PlanObject* object);
    void remove(PlanObject* object);
    void clear();
    bool contains(const PlanObject* object) const { return members.contains(object); }
    const std::vector<PlanObject*>& objects() const { return shown; }

private:
    std::vector<PlanObject*> shown;
    tsl::robin_set<const PlanObject*, PointerHash> members;
};

} // namespace Tulm::Studio::IntegrationUI
