/*
 * Gives the four AR configuration classes their editor windows and draws the open ones. `of` picks
 * a function-static editor by exact type, one per class, so the open flag a panel sets on its
 * result is the flag `renderAll` reads. Removal from these editors is routed to an undoable
 * command.
 */
#include "studio/ar/ARTypeEditors.h"

#include "studio/ar/CommandConfigARRemove.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/POIConfigAR.h"
#include "studio/ar/POIStyleAR.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/CommandManager.h"
#include "studio/windows/ViewTypeEditor.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

// A configuration's removal goes through the history like every other removal of a document object.
template <typename T> class ARTypeEditor : public ViewTypeEditor<T> {
public:
    // The `remove` callback belongs to a base that depends on T, so it has to be named through
    // `this->`.
    ARTypeEditor() {
        this->remove = [](Identifiable* object, void*) {
            CommandContext::Instance().manager.execute<CommandConfigARRemove>(object);
        };
    }
};

template <typename T> ViewTypeEditorBase& undoableEditorOf() {
    static ARTypeEditor<T> editor;
    return editor;
}

} // namespace

ViewTypeEditorBase* ARTypeEditors::of(const std::type_info& type) {
    if (type == typeid(IndicatorConfigAR)) {
        return &undoableEditorOf<IndicatorConfigAR>();
    }
    if (type == typeid(PathFinderConfigAR)) {
        return &undoableEditorOf<PathFinderConfigAR>();
    }
    if (type == typeid(POIConfigAR)) {
        return &undoableEditorOf<POIConfigAR>();
    }
    if (type == typeid(POIStyleAR)) {
        return &undoableEditorOf<POIStyleAR>();
    }
    return nullptr;
}

void ARTypeEditors::renderAll() {
    const std::type_info* types[] = {&typeid(IndicatorConfigAR), &typeid(PathFinderConfigAR), &typeid(POIConfigAR),
                                     &typeid(POIStyleAR)};
    // A type listed here needs its branch in `of` as well: the result is dereferenced without a
    // null check.
    for (const std::type_info* type : types) {
        ViewTypeEditorBase* editor = of(*type);
        if (editor->open) {
            editor->render(nullptr);
        }
    }
}

} // namespace Tulm::Studio::IntegrationUI
