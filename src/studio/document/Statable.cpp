/*
 * Keeps visibility and removal as bits of one state word and passes changes on to the liveness
 * record's revision and the project's type index. Setters that find the bit already as asked
 * return false and report nothing. setRemoved reports a structure change, touch a counted one,
 * while setVisible only flips its bit.
 */
#include "studio/document/Statable.h"

#include "studio/document/Project.h"
#include "studio/document/ReferenceInfo.h"

namespace Tulm::Studio::IntegrationUI {

Statable::Statable() : info(ReferenceInfo::acquire(this)) {}

Statable::~Statable() {
    ReferenceInfo::release(this, info);
}

bool Statable::setVisible(bool visible) {
    if (visible == isVisible()) {
        return false;
    }
    if (visible) {
        state &= ~Hidden;
    } else {
        state |= Hidden;
    }
    return true;
}

bool Statable::isVisible() const {
    return (state & Hidden) == 0;
}

bool Statable::isVisibleInHierarchy() const {
    return isVisible();
}

bool Statable::setRemoved(bool removed) {
    if (removed == ((state & Removed) != 0)) {
        return false;
    }
    if (removed) {
        state |= Removed;
    } else {
        state &= ~Removed;
    }
    if (owningProject) {
        owningProject->typeIndex().noteStructureChange(this);
    }
    if (info) {
        ++info->revision;
    }
    return true;
}

bool Statable::isRemoved() const {
    return (state & Removed) != 0;
}

bool Statable::isPresent() const {
    return (state & Removed) == 0;
}

// isRemoved is virtual, so a class that also asks its parents is not alive under a removed parent,
// though isPresent may still be true.
bool Statable::isAlive() const {
    return !isRemoved();
}

bool Statable::isBroken() const {
    return !isPresent();
}

void Statable::touch() {
    if (info) {
        ++info->revision;
    }
    if (owningProject) {
        const int32_t counter = owningProject->countChange();
        owningProject->typeIndex().noteChange(this, counter);
    }
}

bool Statable::checkPresent(const Statable* object) {
    // The order matters: isPresent is a virtual call through the object, so the null and record
    // tests must pass first.
    return object && ReferenceInfo::dispose(object) && object->isPresent();
}

bool Statable::checkAlive(const Statable* object) {
    return object && ReferenceInfo::dispose(object) && object->isAlive();
}

} // namespace Tulm::Studio::IntegrationUI
