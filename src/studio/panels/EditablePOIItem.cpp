/*
 * Draws the inspectors for one POI and for several, and registers both. The single panel reads its
 * values from the POI each frame and writes edits back with a pending bit per field. The multiple
 * panel keeps its own widget values, which rebuild() clears when the project or the selection hash
 * changes, and spreads each edit over the list of selected POIs. Both share the name combo, the
 * category name row and the category selector.
 */
#include "studio/panels/EditablePOIItem.h"

#include "studio/panels/POICategorySelector.h"
#include "studio/core/POICategoryTable.h"
#include "studio/panels/POIValueNames.h"
#include "studio/panels/PanelRows.h"
#include "studio/panels/PanelSupport.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/POIItem.h"
#include "studio/document/Project.h"
#include "studio/document/ScratchText.h"

#include <imgui.h>

#include <cstdio>
#include <typeinfo>

namespace Tulm::Studio::IntegrationUI {

namespace {

// A combo over four names; `index` counts from the "*" row when `anyRow` is set. True when a row was picked.
bool nameCombo(const char* key, const char* const (&names)[4], int* index, bool anyRow) {
    // With the "*" row the names start at index 1: index 3 then shows names[2], while without it
    // index 3 shows names[3].
    const int first = anyRow ? 1 : 0;
    // There is no range check here, so the caller must pass 0 to 3, or 0 to 4 with the "*" row.
    const char* preview = anyRow && *index == 0 ? "*" : TranslatedText(names[*index - first]);
    bool picked = false;
    if (ImGui::BeginCombo(TranslatedLabel(key), preview)) {
        if (anyRow && ImGui::Selectable("*", *index == 0)) {
            *index = 0;
            // Picking the row that is already selected also counts as a pick.
            picked = true;
        }
        for (int i = 0; i < 4; ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(TranslatedText(names[i]), *index == i + first)) {
                *index = i + first;
                picked = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return picked;
}

// Brings a stored level into the range nameCombo() can index. Values on both sides of the range
// become 3, so -1 gives 3 and not 0.
int clampLevel(int32_t value) {
    return value < 0 || value > 3 ? 3 : value;
}

void renderCategoryName(int32_t code) {
    // Code 0 means no category and skips the lookup; a code the table does not know also shows an
    // empty name.
    const POICategory* record = code != 0 ? POICategoryTable::instance().find(code) : nullptr;
    RenderValueRow("name", record ? record->label.c_str() : "");
}

// Copies the locales set in `mask` from the edited text.
void copyLocales(const LocaleString& from, LocaleString& to, uint32_t mask) {
    for (int i = 0; i < LocaleString::Count; ++i) {
        // Bit i stands for locale i: a mask of 5 copies texts 0 and 2 and leaves the others in
        // place.
        if (mask & (1u << i)) {
            to.texts[static_cast<size_t>(i)] = from.texts[static_cast<size_t>(i)];
        }
    }
}

} // namespace

void EditablePOIItem::render(TypeBase* object, bool) {
    POIItem* poi = dynamic_cast<POIItem*>(object);
    if (!poi) {
        return;
    }
    current = poi;
    PanelScope scope(poi);
    if (TranslatedCollapsingHeader("POIItem", true)) {
        RenderIdentityPanel(poi, false);
    }
    if (TranslatedCollapsingHeader("Coordinate", true)) {
        const float3 at = poi->getPosition();
        const double position[3] = {at.x, at.y, at.z};
        RenderCoordinateText(position);
    }
    if (TranslatedCollapsingHeader("Label (Display)", true)) {
        // Both label sections use the same locale editor, so each needs its own ID scope to keep
        // the ImGui widgets apart.
        ImGui::PushID("label.display");
        if (RenderLocaleStringEditor(poi->displayText, 2) != 0) {
            poi->pendingFlags |= POIItem::DisplayTextChanged;
        }
        ImGui::PopID();
    }
    if (TranslatedCollapsingHeader("Label (Full)", true)) {
        ImGui::PushID("label.full");
        if (RenderLocaleStringEditor(poi->fullText, 0) != 0) {
            poi->pendingFlags |= POIItem::FullTextChanged;
        }
        ImGui::PopID();
    }
    if (TranslatedCollapsingHeader("Properties", true)) {
        // The clamped value is a local copy. A stored level outside the range is shown as 3 but
        // stays untouched until the user picks a row.
        int visibility = clampLevel(poi->visibility);
        if (nameCombo("Visibility", kPOIVisibilityNames, &visibility, false)) {
            poi->visibility = visibility;
            poi->pendingFlags |= POIItem::VisibilityChanged;
        }
        int display = clampLevel(poi->display);
        if (nameCombo("Display", kPOIDisplayNames, &display, false)) {
            poi->display = display;
            poi->pendingFlags |= POIItem::DisplayChanged;
        }
        bool destination = (poi->usage & 1) != 0;
        if (ImGui::Checkbox(TranslatedLabel("Destination"), &destination)) {
            // The flag is bit 0 of usage, and the other bits are kept: 6 becomes 7 when ticked and
            // 6 again when cleared.
            poi->usage = destination ? (poi->usage | 1) : (poi->usage & ~1);
            poi->pendingFlags |= POIItem::UsageChanged;
        }
    }
    RenderAppendixPanels(poi, false);
    if (TranslatedCollapsingHeader("Category", true)) {
        renderCategoryName(poi->category);
        if (poi->category == 0) {
            RenderWarningBanner(TranslatedText("Category is not set"));
        }
        // The selector edits a copy, so the old category is still there to compare with and a
        // change can be noticed.
        int32_t code = poi->category;
        POICategorySelector::instance().render(&code);
        if (code != poi->category) {
            poi->category = code;
            poi->pendingFlags |= POIItem::CategoryChanged;
            // The category's levels replace whatever the POI had, including levels set by hand. A
            // code without a record changes the category alone.
            if (const POICategory* record = POICategoryTable::instance().find(code)) {
                poi->visibility = record->visibility;
                poi->display = record->display;
                poi->pendingFlags |= POIItem::VisibilityChanged | POIItem::DisplayChanged;
            }
        }
    }
}

// Refills the list and clears the widget values, so text or picks made for one selection are not
// carried over to the next. The caller has already ruled out a null project.
void EditablePOIItemMultiple::rebuild(Project* value) {
    project = value;
    selectionHash = value->selection().hash();
    pois.clear();
    for (Identifiable* object : value->selection().list()) {
        if (POIItem* poi = dynamic_cast<POIItem*>(object)) {
            pois.push_back(poi);
        }
    }
    // The editors start empty instead of showing the POIs' own texts, since those may differ from
    // one POI to the next.
    fullText = LocaleString{};
    displayText = LocaleString{};
    visibilityIndex = 0;
    displayIndex = 0;
    category = 0;
}

void EditablePOIItemMultiple::render(TypeBase* object, bool flag) {
    Project* value = dynamic_cast<Project*>(object);
    if (!value) {
        return;
    }
    // The hash check lets the typed text and the picks last from frame to frame while the
    // selection stays the same.
    if (value != project || value->selection().hash() != selectionHash) {
        rebuild(value);
    }
    char* header = ScratchText::next();
    std::snprintf(header, ScratchText::Capacity, "%s (%d)", "POIItem", static_cast<int>(pois.size()));
    ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen);
    // An edit goes to every listed POI, in the locales edited only: their other locales stay theirs.
    const auto spreadLabel = [this](const char* key, const char* id, LocaleString& edited, int lines,
                                    LocaleString POIItem::*field, uint32_t bit) {
        if (!TranslatedCollapsingHeader(key, true)) {
            return;
        }
        ImGui::PushID(id);
        // The editor returns a mask of the locales changed in this frame; zero means no edit and
        // no POI is touched.
        if (const uint32_t mask = RenderLocaleStringEditor(edited, lines)) {
            for (POIItem* poi : pois) {
                copyLocales(edited, poi->*field, mask);
                poi->pendingFlags |= bit;
            }
        }
        ImGui::PopID();
    };
    spreadLabel("Label (Display)", "label.display", displayText, 2, &POIItem::displayText, POIItem::DisplayTextChanged);
    spreadLabel("Label (Full)", "label.full", fullText, 0, &POIItem::fullText, POIItem::FullTextChanged);
    if (TranslatedCollapsingHeader("Properties", true)) {
        // A pick other than "*" goes to every POI whose value differs.
        const auto spread = [this](const char* key, const char* const (&names)[4], int& index, int32_t POIItem::*field,
                                   uint32_t bit) {
            // Index 0 is "*", so a pick of it ends here. Index 2 writes value 1, and POIs that
            // already hold 1 do not get the pending bit.
            if (nameCombo(key, names, &index, true) && index != 0) {
                for (POIItem* poi : pois) {
                    if (poi->*field != index - 1) {
                        poi->*field = index - 1;
                        poi->pendingFlags |= bit;
                    }
                }
            }
        };
        spread("Visibility", kPOIVisibilityNames, visibilityIndex, &POIItem::visibility, POIItem::VisibilityChanged);
        spread("Display", kPOIDisplayNames, displayIndex, &POIItem::display, POIItem::DisplayChanged);
    }
    if (TranslatedCollapsingHeader("Category", true)) {
        renderCategoryName(category);
        int32_t code = category;
        POICategorySelector::instance().render(&code);
        // The comparison is with the panel's last code, which is 0 after a rebuild, and not with
        // the categories of the POIs. Each POI is then checked on its own before it is marked.
        if (code != category) {
            category = code;
            for (POIItem* poi : pois) {
                if (poi->category != code) {
                    poi->category = code;
                    poi->pendingFlags |= POIItem::CategoryChanged;
                }
            }
        }
    }
    RenderAppendixMultiplePanels(pois.empty() ? nullptr : pois.front(), value, flag);
}

void RegisterPOIPanels() {
    // Both panels are filed under the same type; the base class in the template argument selects
    // the registry, so the two entries do not collide.
    Registerable<EditableBase>::registerType<EditablePOIItem>(typeid(POIItem));
    Registerable<EditableMultipleBase>::registerType<EditablePOIItemMultiple>(typeid(POIItem));
}

} // namespace Tulm::Studio::IntegrationUI
