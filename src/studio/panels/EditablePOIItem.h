#pragma once

#include "studio/panels/EditableBase.h"
#include "studio/document/LocaleString.h"

#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class POIItem;
class Project;

// The inspector panel of one POI: identity, position, the two labels, visibility, display, the destination flag,
// its appendices and the category with its selector. Choosing a category also applies the category's default
// visibility and display. Fields write into the POI at once and set its pending bits; nothing is undoable.
class EditablePOIItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    POIItem* current = nullptr;
};

// The panel of several selected POIs: what is edited is written to every listed POI. The labels copy only the
// locales edited in the frame, so the POIs' other locales stay theirs; "*" in a combo leaves the values alone.
// Category defaults are not applied here.
class EditablePOIItemMultiple : public EditableMultipleBase {
public:
    void render(TypeBase* project, bool flag) override;

    Project* project = nullptr;
    uint32_t selectionHash = 0;
    std::vector<POIItem*> pois;
    LocaleString fullText;
    LocaleString displayText;
    int visibilityIndex = 0; // 0 "*", else value + 1
    int displayIndex = 0;
    int32_t category = 0;

private:
    void rebuild(Project* value);
};

// Enters both panels in the inspector's registries for POIItem.
void RegisterPOIPanels();

} // namespace Tulm::Studio::IntegrationUI
