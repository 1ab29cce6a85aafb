#pragma once

#include "studio/document/Registerable.h"

namespace Tulm::Studio::IntegrationUI {

class TypeBase;

// The property panel of one selected object of a class. One panel object serves every object of its class for
// the whole run, so a panel remembers the object it drew last and reloads its edit buffers when that changes.
// Main thread only, inside a UI frame.
class EditableBase : public Registerable<EditableBase> {
public:
    virtual ~EditableBase() = default;
    virtual void render(TypeBase* object, bool flag) = 0;
};

// The panel of several selected objects of one class in a project; it rebuilds its list when the project or the
// selection's id hash changes.
class EditableMultipleBase : public Registerable<EditableMultipleBase> {
public:
    virtual ~EditableMultipleBase() = default;
    virtual void render(TypeBase* project, bool flag) = 0;
};

// Draws the single panel registered for the object's class. False (drawing nothing) when the object has no
// factory or its class no panel.
bool RenderEditable(TypeBase* object, bool flag);

} // namespace Tulm::Studio::IntegrationUI
