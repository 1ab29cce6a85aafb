#pragma once

#include "studio/windows/ViewTypeEditorBase.h"
#include "studio/document/Project.h"
#include "studio/document/TypeFactoryRegistry.h"

namespace Tulm::Studio::IntegrationUI {

// The type editor of class T: immutable objects first, then by id; add makes a T named after its class, delete
// marks the object removed.
template <typename T> class ViewTypeEditor : public ViewTypeEditorBase {
public:
    ViewTypeEditor() : ViewTypeEditorBase(typeid(T)) {
        compare = [](const Identifiable* a, const Identifiable* b) {
            const bool fixedA = (a->state & Statable::Immutable) != 0;
            const bool fixedB = (b->state & Statable::Immutable) != 0;
            return fixedA != fixedB ? fixedA : a->id < b->id;
        };
        addData = const_cast<std::type_info*>(&typeid(T));
        add = [this](void*) {
            if (project) {
                project->create<T>(TypeFactoryRegistry::instance().typeNameOf(typeid(T)));
            }
        };
        remove = [](Identifiable* object, void*) { object->setRemoved(true); };
    }
};

} // namespace Tulm::Studio::IntegrationUI
