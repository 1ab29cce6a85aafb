/*
 * Finds an object's panel by way of its type factory and draws it, testing each pointer on the way
 * before following it.
 */
#include "studio/panels/EditableBase.h"

#include "studio/document/TypeBase.h"
#include "studio/document/TypeFactoryBase.h"

namespace Tulm::Studio::IntegrationUI {

bool RenderEditable(TypeBase* object, bool flag) {
    if (!object) {
        return false;
    }
    TypeFactoryBase* factory = object->typeFactory();
    if (!factory) {
        return false;
    }
    EditableBase* panel = factory->editable();
    if (!panel) {
        return false;
    }
    panel->render(object, flag);
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
