#pragma once

#include "studio/ar/ObjectConfigAR.h"
#include "studio/document/ItemNodable.h"
#include "studio/document/LocaleString.h"
#include "studio/document/Reference.h"
#include "studio/document/Uuid.h"

#include <cstdint>

namespace Tulm::Carto {
class InfoPanel;
}

namespace Tulm::Studio::IntegrationUI {

// What a panel style shows and lets the user choose; `forcedAutoRotate` is the turning the style imposes (-1: the
// user's choice).
struct InfoPanelTypeTraits {
    bool hasText;
    bool hasImage;
    bool allowsFrame;
    bool allowsRoundedBorder;
    int32_t forcedAutoRotate;
};

// An information panel in the scene (item type 103): a framed card with a text in the project's primary language,
// an image, or both, laid out by one of the eight built-in panel styles (200 to 207). It draws through an info-panel
// node under its own node, kept in step with its fields by the pending bits: a colour change alone recolours the
// panel, every other change restyles it. Images load once per asset and are shared. Main thread only.
class InfoPanelARItem : public ItemNodable {
public:
    // Pending-update bits.
    static constexpr uint32_t TypeChanged = 0x20;
    static constexpr uint32_t TextChanged = 0x40;
    static constexpr uint32_t FontColorChanged = 0x100;
    static constexpr uint32_t UseFrameChanged = 0x1000;
    static constexpr uint32_t RoundedBorderChanged = 0x2000;
    static constexpr int32_t kFirstType = 200;
    static constexpr int32_t kLastType = 207;
    static constexpr int32_t kTextType = 201;
    enum AutoRotate : int32_t { None = 0, YAxis = 1, ZAxis = 2, Camera = 3 };

    InfoPanelARItem();
    // Destroys the panel node before the item node.
    ~InfoPanelARItem() override;

    const std::type_info& typeInfo() const override { return typeid(InfoPanelARItem); }
    const char* typeName() const override { return "InfoPanelARItem"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "InfoPanelARItem"; }

    void initialize() override;
    void update() override;
    bool isGizmoTarget() const override { return true; }
    bool showsSelectionBox() const override { return true; }
    bool isPlacedOnDrop() const override { return true; }
    // The panel node's bounds; the zero box before it exists.
    Box contentBounds() const override;

    // The traits of a style; a type outside 200..207 (files keep what they read) has those of "Text" (201).
    static const InfoPanelTypeTraits& typeTraits(int32_t type);

    Tulm::Carto::InfoPanel* panelNode() const { return panel; }

    int32_t infoPanelType = kTextType;
    LocaleString text1;
    float3 fontColor{1.0f};
    Reference image1; // image assets
    Reference header;
    Reference frame;
    int32_t autoRotate = None;
    bool useFrame = true;
    bool useRoundedBorder = true;
    bool isInteractable = false;
    ObjectConfigAR objectConfig;
    Uuid fsm;

private:
    void restyle();

    Tulm::Carto::InfoPanel* panel = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
