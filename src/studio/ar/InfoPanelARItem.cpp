/*
 * Keeps a panel node in step with an item's fields. update() turns changed references and pending
 * bits into one local rebuild flag, makes the panel once a node and a context are there, then lets
 * restyle() write the fields to it. An image goes from a reference to its live asset, is loaded
 * into that asset by loadImage() and is read back by resourceOf() while restyling, so loading has
 * to come before the restyle.
 */
#include "studio/ar/InfoPanelARItem.h"

#include "studio/ar/ARReferences.h"
#include "studio/ar/ARTypeFactories.h"
#include "studio/document/Asset.h"
#include "studio/document/ItemType.h"
#include "studio/document/Project.h"

#include "Tulm/Carto/InfoPanel.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/Resource.h"
#include "Tulm/Resource/ResourceManager.h"

#include <array>
#include <memory>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Image load options: four mipmap levels, colour (sRGB) texture.
constexpr unsigned kMipmaps = 16;
constexpr unsigned kColorTexture = 17;

// Loads an image asset's file once; a file that does not load leaves the asset without a resource until the
// reference changes again.
void loadImage(Asset* asset, Tulm::Context* context) {
    // An asset that already has a resource is left alone, so a second panel naming the same image
    // uses the first one's load.
    if (!asset || asset->resource() || !context || !context->getResourceManager()) {
        return;
    }
    static const Tulm::ResourceLoader::Options options{kMipmaps, kColorTexture};
    Tulm::Resource* loaded = context->getResourceManager()->load(asset->filePath(), &options);
    if (!loaded) {
        Tulm::Logger::warn("InfoPanelARItem::update() -> failed to load : {}", asset->filePath());
        return;
    }
    asset->setResource(std::unique_ptr<Tulm::Resource>(loaded));
}

// Null when the reference has no live asset or its image is not loaded; restyle() hands that null
// on to the panel.
Tulm::Resource* resourceOf(const Reference& reference) {
    const Asset* asset = liveAssetOf(reference);
    return asset ? asset->resource() : nullptr;
}

} // namespace

InfoPanelARItem::InfoPanelARItem() {
    itemType = ItemType::InfoPanel;
}

InfoPanelARItem::~InfoPanelARItem() {
    if (panel) {
        panel->destroy();
        panel = nullptr;
    }
}

TypeFactoryBase* InfoPanelARItem::typeFactory() const {
    return &InfoPanelARItemTypeFactory::instance();
}

const InfoPanelTypeTraits& InfoPanelARItem::typeTraits(int32_t type) {
    static const std::array<InfoPanelTypeTraits, kLastType - kFirstType + 1> table = {{
        {true, false, false, false, -1},  // 200 Theme
        {true, false, false, false, -1},  // 201 Text
        {true, false, false, false, -1},  // 202 Indicator Text
        {true, false, false, false, -1},  // 203 Callout Side
        {true, false, false, false, -1},  // 204 Callout Down
        {false, true, true, true, -1},    // 205 Image
        {true, true, false, true, -1},    // 206 Image + Title
        {true, true, false, true, -1},    // 207 Image + Description
    }};
    // Rows are indexed by style minus 200, so they must stay in style order: 205 reads row 5,
    // while an unknown 999 is taken as 201 and reads row 1.
    const bool known = type >= kFirstType && type <= kLastType;
    return table[size_t((known ? type : kTextType) - kFirstType)];
}

void InfoPanelARItem::initialize() {
    createNode();
    if (node) {
        node->flags |= 0xa0000;
    }
}

Box InfoPanelARItem::contentBounds() const {
    if (!panel) {
        return {};
    }
    const Tulm::Node::Bounds b = panel->localBounds();
    return Box{double3(b.center[0], b.center[1], b.center[2]),
               double3(b.halfExtent[0], b.halfExtent[1], b.halfExtent[2])};
}

void InfoPanelARItem::update() {
    Tulm::Context* context = project() ? project()->context : nullptr;
    bool rebuild = image1.update();
    if (rebuild) {
        loadImage(liveAssetOf(image1), context);
    }
    for (Reference* picture : {&header, &frame}) {
        if (picture->update()) {
            loadImage(liveAssetOf(*picture), context);
            rebuild = true;
        }
    }
    for (uint32_t bit : {TypeChanged, TextChanged}) {
        if (pendingFlags & bit) {
            pendingFlags &= ~bit;
            touch();
            rebuild = true;
        }
    }
    if (pendingFlags & FontColorChanged) {
        pendingFlags &= ~FontColorChanged;
        touch();
        // An existing panel needs only the new colour; without one the change becomes a rebuild,
        // so that a panel made further down in this same call is styled with it.
        if (panel) {
            panel->setFillColor(float4(fontColor, 1.0f), 0);
        } else {
            rebuild = true;
        }
    }
    for (uint32_t bit : {UseFrameChanged, RoundedBorderChanged}) {
        if (pendingFlags & bit) {
            pendingFlags &= ~bit;
            touch();
            rebuild = true;
        }
    }
    // Tried again at each update until it succeeds. It stands before the restyle so that a new
    // panel is styled in the same call when a rebuild is due.
    if (!panel && node && context) {
        panel = Tulm::Carto::InfoPanel::create(context);
        if (panel) {
            panel->setParent(node.get());
        }
    }
    if (rebuild && panel) {
        restyle();
    }
}

void InfoPanelARItem::restyle() {
    // infoPanelType keeps an unknown number; only what is sent to the panel falls back to 201,
    // matching the row typeTraits() picks.
    const bool known = infoPanelType >= kFirstType && infoPanelType <= kLastType;
    const InfoPanelTypeTraits& traits = typeTraits(infoPanelType);
    panel->setStyle(known ? infoPanelType : kTextType);
    if (traits.hasText) {
        panel->setText(text1.text(LocaleConfig::current().primary), 0);
    }
    panel->setFillColor(float4(fontColor, 1.0f), 0);
    if (traits.hasImage) {
        panel->setImage(resourceOf(image1), 0, false);
    }
    if (traits.allowsFrame) {
        panel->setUseFrame(useFrame);
    }
    if (traits.allowsRoundedBorder) {
        panel->setUseRoundedBorder(useRoundedBorder);
    }
    // Header and frame textures are set for every style, whatever its traits say; the text and
    // image above are skipped for styles without them.
    panel->setFrameTexture(resourceOf(header), false);
    panel->setBackTexture(resourceOf(frame), false);
    panel->refresh();
}

} // namespace Tulm::Studio::IntegrationUI
