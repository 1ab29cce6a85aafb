/*
 * Draws the inspector of one annotation by binding the widgets straight to the item's fields. An
 * edit reported by a widget also sets a bit in pendingFlags. Identity, transform and appendix
 * parts come from shared helpers.
 */
#include "studio/panels/EditableAnnotationItem.h"

#include "studio/panels/PanelSupport.h"
#include "studio/panels/PanelRows.h"
#include "studio/panels/TransformEditor.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/AnnotationItem.h"

#include "Tulm/UI/Widgets.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr uint32_t kClassIdChanged = 0x10;
constexpr uint32_t kColorChanged = 0x80;

} // namespace

void EditableAnnotationItem::render(TypeBase* object, bool) {
    auto* item = dynamic_cast<AnnotationItem*>(object);
    // The cast gives null for a null object and for one of another class; both draw nothing and
    // leave last as it was.
    if (!item) {
        return;
    }
    last = item;
    PanelScope scope(item);
    RenderIdentitySection("AnnotationItem", item);
    if (TranslatedCollapsingHeader("Properties", true)) {
        if (Tulm::Widgets::InputText(TranslatedLabel("ClassID"), &item->classId)) {
            item->pendingFlags |= kClassIdChanged;
        }
        if (ColorEditFieldRGBA(TranslatedLabel("Color"), &item->color[0])) {
            item->pendingFlags |= kColorChanged;
        }
    }
    if (TranslatedCollapsingHeader("Transform", true)) {
        RenderTransformEditor(item);
    }
    RenderAppendixPanels(item, false);
}

} // namespace Tulm::Studio::IntegrationUI
