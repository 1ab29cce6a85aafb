#pragma once

#include "studio/document/TypeBase.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class Appendix;
class Identifiable;
class Project;
struct ReferenceInfo;

// A document object with a state word (visibility, selection, removal and the kinds' own bits), a word of pending
// update work, the project it belongs to and its liveness record. Removing an object only sets its removed bit, so
// that the removal stays undoable; the object is deleted with its project. Main thread only.
class Statable : public TypeBase {
public:
    // Bits of `state` shared by every class; the kinds use further bits of the same word.
    enum StateBits : uint32_t {
        Hidden = 0x1,
        Selected = 0x2,
        Immutable = 0x100,  // a built-in object: read-only name, cannot be moved in the hierarchy
        Uneditable = 0x200, // its property panel is read-only
        OverlayAlwaysDrawn = 0x10000000,
        Reveal = 0x40000000,  // the hierarchy opens the object's row and scrolls to it
        Removed = 0x80000000, // undoable removal mark
    };

    Statable();
    // Marks the liveness record disposed and gives it back; stale pointers and references still test as dead.
    ~Statable() override;

    Statable(const Statable&) = delete;
    Statable& operator=(const Statable&) = delete;

    const std::type_info& typeInfo() const override { return typeid(Statable); }
    const char* typeName() const override { return "Statable"; }

    virtual const Identifiable* asIdentifiable() const { return nullptr; }
    virtual Identifiable* asIdentifiable() { return nullptr; }
    virtual bool isIdentifiable() const { return false; }
    virtual const Appendix* asAppendix() const { return nullptr; }
    virtual Appendix* asAppendix() { return nullptr; }
    virtual bool isAppendix() const { return false; }

    // Returns whether the visibility changed.
    virtual bool setVisible(bool visible);
    virtual bool isVisible() const;
    virtual bool isVisibleInHierarchy() const;
    // Returns whether the mark changed. A change counts in the type's structure hash of the owning project.
    virtual bool setRemoved(bool removed);
    // Own mark here; items and containers also look at their parents.
    virtual bool isRemoved() const;
    // Own mark only.
    virtual bool isPresent() const;
    virtual bool isAlive() const;
    virtual bool isBroken() const;

    // Marks the object changed for whoever watches its revision, its project's change counter and its type's
    // change hash. Every setter whose change other objects or views must notice calls it.
    void touch();

    // Tests a stored pointer before it is followed: not null, its record not disposed, and present (or alive).
    static bool checkPresent(const Statable* object);
    static bool checkAlive(const Statable* object);

    uint32_t state = 0;
    // Work an object's update still owes; the meaning of each bit belongs to the class that sets it. Objects made
    // while reading a file start with every bit set so that their first update does everything.
    uint32_t pendingFlags = 0;

    Project* project() const { return owningProject; }
    ReferenceInfo* referenceInfo() const { return info; }

protected:
    friend class Project;
    friend struct ReferenceInfo;

    Project* owningProject = nullptr; // a project points to itself
    ReferenceInfo* info = nullptr;    // null for objects made while the registry was suspended

private:
    friend class TypeIndex;

    // Where a type index keeps the object: the index's serial (0: none), the class's entry and the place in it.
    uint32_t typeIndexSerial = 0;
    uint32_t typeEntry = 0;
    uint32_t typeSlot = 0;
};

} // namespace Tulm::Studio::IntegrationUI
