#pragma once

#include "studio/document/PointerHash.h"

#include <tsl/robin_set.h>

#include <vector>

namespace Tulm::Plan {
class Object;
} // namespace Tulm::Plan

namespace Tulm::Studio::IntegrationUI {

// What one screen's plan view shows: its objects in drawing order, and a set of them for the questions the
// editor asks per object. Main thread only.
class PlanViewRecord {
public:
    // An object already shown is not added twice.
    void add(Tulm::Plan::Object* object);
    void remove(Tulm::Plan::Object* object);
    void clear();
    bool contains(const Tulm::Plan::Object* object) const { return members.contains(object); }
    const std::vector<Tulm::Plan::Object*>& objects() const { return shown; }

private:
    std::vector<Tulm::Plan::Object*> shown;
    tsl::robin_set<const Tulm::Plan::Object*, PointerHash> members;
};

} // namespace Tulm::Studio::IntegrationUI
