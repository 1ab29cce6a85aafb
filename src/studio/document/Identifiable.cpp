/*
 * Gives document objects their selection state, a display name and a set of owned appendices. An
 * appendix is found by its exact class, and both ways of attaching one look for that class first,
 * so they leave one of each. The list entry and the appendix's owner pointer are set and cleared
 * together; whoever changes one must change the other.
 */
#include "studio/document/Identifiable.h"

#include "studio/document/Appendix.h"
#include "studio/document/Project.h"
#include "studio/document/ScratchText.h"
#include "studio/document/TypeFactoryRegistry.h"

#include "Tulm/Core/Logger.h"

#include <algorithm>
#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

bool isVisitStopped(const Tulm::SceneVisitor* visitor) {
    return false;
}

Identifiable::~Identifiable() {
    // A project can be its own owning project. By the time this base destructor runs, its Project
    // part is already destroyed, so its registry must not be reached.
    if (owningProject && owningProject != this) {
        owningProject->linkRegistry().erase(this);
    }
    for (Appendix* appendix : attached) {
        delete appendix;
    }
}

// One broken appendix is enough to make its owner broken.
bool Identifiable::isBroken() const {
    return !isPresent() ||
           std::any_of(attached.begin(), attached.end(), [](const Appendix* a) { return a->isBroken(); });
}

// Reveal is raised along with the selection, but deselect() leaves it as it is.
void Identifiable::select() {
    state |= Selected | Reveal;
}

void Identifiable::deselect() {
    state &= ~Selected;
}

const char* Identifiable::displayName() const {
    if (!name.empty()) {
        return name.c_str();
    }
    // An unnamed graph node with id 12 reads "#12 (GraphNode)". The text lies in a scratch buffer,
    // so callers should copy it if they need to keep it; snprintf cuts it at the buffer's
    // capacity.
    char* text = ScratchText::next();
    std::snprintf(text, ScratchText::Capacity, "#%d (%s)", id, typeLabel());
    return text;
}

Appendix* Identifiable::findAppendix(const std::type_info& type) const {
    for (Appendix* appendix : attached) {
        if (appendix->typeInfo() == type) {
            return appendix;
        }
    }
    return nullptr;
}

// Finds or makes. A null result means that nothing was attached, so callers must test it.
Appendix* Identifiable::appendix(const std::type_info& type) {
    if (Appendix* found = findAppendix(type)) {
        return found;
    }
    if (!owningProject) {
        return nullptr;
    }
    Statable* created = owningProject->create(type, "", -1, Uuid{});
    if (!created) {
        return nullptr;
    }
    Appendix* made = created->asAppendix();
    if (!made) {
        // The project's indexes test liveness before use, so the object can go at once.
        Tulm::Logger::warn("Identifiable::appendix() -> not an appendix type : {}", type.name());
        delete created;
        return nullptr;
    }
    made->owner = this;
    attached.push_back(made);
    return made;
}

Appendix* Identifiable::attachAppendix(Appendix* appendix) {
    if (!appendix || appendix->owner) {
        return nullptr;
    }
    // The one it replaces belongs to this object alone; detached it would be lost, so it goes.
    if (Appendix* replaced = findAppendix(appendix->typeInfo())) {
        // Detached before it is deleted, so the list does not hold a dead pointer. The new
        // appendix goes to the end and does not take over the old one's place.
        removeAppendix(replaced->typeInfo());
        delete replaced;
    }
    appendix->owner = this;
    attached.push_back(appendix);
    return appendix;
}

// Ownership passes to the caller, but the result is just a bool: fetch the pointer with
// findAppendix() first, or the appendix is lost.
bool Identifiable::removeAppendix(const std::type_info& type) {
    auto it =
        std::find_if(attached.begin(), attached.end(), [&type](const Appendix* a) { return a->typeInfo() == type; });
    if (it == attached.end()) {
        return false;
    }
    (*it)->owner = nullptr;
    attached.erase(it);
    return true;
}

bool Identifiable::removeAppendix(const std::string& typeName) {
    return removeAppendix(TypeFactoryRegistry::instance().typeByName(typeName));
}

bool Identifiable::hasAppendix(const std::type_info& type) const {
    return findAppendix(type) != nullptr;
}

bool Identifiable::hasAppendix(const std::string& typeName) const {
    return hasAppendix(TypeFactoryRegistry::instance().typeByName(typeName));
}

void Identifiable::updateAppendices() {
    // By index: an update may attach further appendices.
    for (size_t i = 0; i < attached.size(); ++i) {
        // The size is read again on each turn, so an appendix added at the end during the pass is
        // updated in the same pass.
        attached[i]->update();
    }
}

void Identifiable::renderAppendixOverlays(Tulm::SceneVisitor* visitor, bool onlyAlwaysDrawn, float seconds) {
    if (isVisitStopped(visitor)) {
        return;
    }
    for (size_t i = 0; i < attached.size(); ++i) {
        Appendix* appendix = attached[i];
        // The bit is read from the appendix's own state, not from that of the object it is
        // attached to.
        if (onlyAlwaysDrawn && (appendix->state & OverlayAlwaysDrawn) == 0) {
            continue;
        }
        appendix->renderOverlay(visitor, seconds);
    }
}

} // namespace Tulm::Studio::IntegrationUI
