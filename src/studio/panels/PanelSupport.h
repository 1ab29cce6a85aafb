#pragma once

#include "studio/widgets/NumberText.h"
#include "studio/document/DocumentMath.h"

#include "Tulm/UI/Icons.h"

#include <functional>

namespace Tulm::Studio {
class CommandManager;
}

namespace Tulm::Studio::IntegrationUI {

class ConfirmBoxDelegatorPasteTransform;
class Identifiable;
class ItemAssetable;
class Item;
class Statable;
class TypeBase;

// Small pieces the object panels share. Main thread only, inside a UI frame.

// While it lives, an object's panel: numbers in the C locale and, for an uneditable object, every row disabled.
class PanelScope {
public:
    explicit PanelScope(const Statable* object);
    ~PanelScope();
    PanelScope(const PanelScope&) = delete;
    PanelScope& operator=(const PanelScope&) = delete;

private:
    CNumericScope numbers;
};

// The first section of a panel: the class's header over the identity rows.
void RenderIdentitySection(const char* className, Identifiable* object);
// The object as an Identifiable, or null.
Identifiable* AsIdentifiable(TypeBase* object);
// The map editor's command manager.
CommandManager& PanelCommands();
// The panels of the object's appendices, in their order.
void RenderAppendixPanels(Identifiable* object, bool flag);
// The multi-selection panels of the classes of the first selected object's appendices.
void RenderAppendixMultiplePanels(Identifiable* first, TypeBase* project, bool flag);
// A minimum and maximum side by side, the minimum never above the maximum; bounds 0 and 0 bound nothing.
bool DragFloatRangeRow(const char* key, float2& range, float speed, float min, float max, const char* format);
// The asset rows of an item that shows an asset file: identity with the name row, the asset combo over the
// project's assets of `assetType` ("-" for none) and, while the item is broken, "Unable to load asset".
void RenderAssetSection(ItemAssetable* item, int assetType);
// What a confirmed paste does to one item: its transform becomes the matrix, as one item-transform command.
void ApplyItemPaste(Item* item, const mat4& matrix);
// The rows under an item's "Transform" header: the transform editor and "Paste Transform", whose confirmed matrix
// replaces the item's transform.
void RenderItemTransformRows(Item* item);
// The full-width "Paste Transform" button; a press opens the paste box with `callback`.
void RenderPasteTransformButton(std::function<void(ConfirmBoxDelegatorPasteTransform* box, int result)> callback);

inline constexpr const char* kPasteGlyph = Icons::Paste;

} // namespace Tulm::Studio::IntegrationUI
