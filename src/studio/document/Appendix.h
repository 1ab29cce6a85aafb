#pragma once

#include "studio/document/Statable.h"

namespace Tulm {
class SceneVisitor;
}

namespace Tulm::Studio::IntegrationUI {

class Identifiable;

// An optional extension attached to a document object (at most one per class on an owner), updated and drawn
// with its owner and written with it. An appendix belongs to its owner, which deletes it.
class Appendix : public Statable {
public:
    explicit Appendix(Identifiable* owner = nullptr) : owner(owner) {}

    const std::type_info& typeInfo() const override { return typeid(Appendix); }
    const char* typeName() const override { return "Appendix"; }

    const Appendix* asAppendix() const override { return this; }
    Appendix* asAppendix() override { return this; }
    bool isAppendix() const override { return true; }

    // Runs from the owner's update.
    virtual void update() {}
    virtual void renderOverlay(Tulm::SceneVisitor* visitor, float seconds) {}
    // Only a serializable appendix is written with its owner.
    virtual bool isSerializable() const { return true; }

    // The object it is attached to; null while free.
    Identifiable* owner = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
