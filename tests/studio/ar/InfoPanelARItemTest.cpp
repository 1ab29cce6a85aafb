// The info-panel item over the real panel node: restyles as the traits table says, a colour change alone only
// recolours, images load once per asset, and types outside the table fall back to "Text".
#include "studio/ar/InfoPanelARItem.h"

#include "ARFixture.h"
#include "Tulm/Resource/TextureFixtures.h"

#include "Tulm/Carto/InfoPanel.h"
#include "Tulm/Runtime/ApplicationConfigProvider.h"

#include <gtest/gtest.h>

#include <string>

using namespace ARTest;
using Tulm::Carto::InfoPanel;

namespace {

// Each test gets a new project with one object layer. The image loader and the panel styles are
// registered in its context before a test makes an item, because the items' updates load pictures
// and style panels.
class InfoPanelARItemTest : public ProjectFixture {
protected:
    InfoPanelARItemTest() {
        Tulm::ApplicationConfigProvider loaders;
        loaders.addResourceLoader("Image", project->context);
        InfoPanel::loadStyles(project->context);
        layer = addLayer(addStage(), LayerType::Object);
    }
    // A panel as the stamping mode makes it: every pending bit set.
    InfoPanelARItem* stamp() {
        auto* item = addItem<InfoPanelARItem>(layer);
        // The set bits include ones the item does not consume, such as 0x4000, which the first
        // test expects to find still set after the update.
        item->pendingFlags = ~0u;
        return item;
    }
    // Writes a uniform 8 by 8 picture into the scratch folder and adds it as an asset. The tests
    // read resource() only after an item's update, which is what loads it.
    Asset* picture(const std::string& name) {
        const std::string path = (folder / name).string();
        texfix::write(path, texfix::png(8, 8, 6, 8, [](uint32_t, uint32_t, int) { return uint16_t(0xFFFF); }));
        return addAssetAt(path);
    }
    // Tells a panel without a text slot, "(no text)", from one whose slot holds an empty string.
    static std::string textOf(const InfoPanel* panel) {
        return panel->getTextSlots().empty() ? "(no text)" : panel->getTextSlots()[0]->text;
    }
    // Index of the primary locale in an item's texts. A panel shows the text at this index, so the
    // tests write there what they expect to see.
    static int primary() { return LocaleConfig::current().primary; }

    Layer* layer = nullptr;
};

} // namespace

// Nothing but the pending bits is set on the item, so the type 201, the empty text and the white
// colour are what a fresh panel starts with.
TEST_F(InfoPanelARItemTest, AStampedPanelIsStyledAsTextAtItsFirstUpdate) {
    InfoPanelARItem* item = stamp();
    item->update();
    const InfoPanel* panel = item->panelNode();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getParent(), item->getNode());
    EXPECT_EQ(panel->getType(), 201);
    EXPECT_EQ(textOf(panel), "");
    EXPECT_EQ(panel->getTextSlots()[0]->color, float4(1.0f));
    EXPECT_EQ(panel->getFlags() & InfoPanel::DIRTY, 0u) << "applied in the same frame";
    // Only the bits this update acts on are masked. It has to clear these, or the next update
    // would restyle again, and leave the others to whoever reads them.
    EXPECT_EQ(item->pendingFlags & (InfoPanelARItem::TypeChanged | InfoPanelARItem::TextChanged |
                                    InfoPanelARItem::FontColorChanged | InfoPanelARItem::UseFrameChanged |
                                    InfoPanelARItem::RoundedBorderChanged),
              0u);
    EXPECT_NE(item->pendingFlags & 0x4000u, 0u) << "bits of other readers stay";
    EXPECT_FALSE(item->contentBounds().isEmpty());
}

// One item is taken from 201 to 205 and back, and the node fetched after the first update is used
// to the end: a change of type restyles the same panel. Each step raises just the bits it means to
// test, since update() acts on the bits and not on the changed values.
TEST_F(InfoPanelARItemTest, SwitchingStylesFollowsTheTraits) {
    InfoPanelARItem* item = stamp();
    item->text1.texts[size_t(primary())] = "Entrance";
    item->update();
    InfoPanel* panel = item->panelNode();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(textOf(panel), "Entrance");

    // 201 to 205: the image, the frame and border switches, no text.
    Asset* image = picture("image.png");
    item->image1.set(image);
    item->infoPanelType = 205;
    item->useFrame = false;
    item->useRoundedBorder = false;
    // Type 205 shows no text, so "Exit" is only stored in the item for now, although its bit is
    // raised and consumed here.
    item->text1.texts[size_t(primary())] = "Exit";
    item->pendingFlags |= InfoPanelARItem::TypeChanged | InfoPanelARItem::UseFrameChanged |
                          InfoPanelARItem::RoundedBorderChanged | InfoPanelARItem::TextChanged;
    item->update();
    EXPECT_EQ(panel->getType(), 205);
    ASSERT_NE(image->resource(), nullptr);
    ASSERT_FALSE(panel->getImageSlots().empty());
    EXPECT_EQ(panel->getImageSlots()[0]->resource, image->resource());
    EXPECT_FALSE(panel->getUseFrame());
    EXPECT_FALSE(panel->getUseRoundedBorder());

    // Back to 201: the text is sent again; the switches are left as 205 set them.
    item->infoPanelType = 201;
    // TypeChanged alone has to bring the stored "Exit" to the panel, because the TextChanged bit
    // was already spent while the type was 205.
    item->pendingFlags |= InfoPanelARItem::TypeChanged;
    item->update();
    EXPECT_EQ(panel->getType(), 201);
    EXPECT_EQ(textOf(panel), "Exit");
    EXPECT_FALSE(panel->getUseFrame());
    EXPECT_FALSE(panel->getUseRoundedBorder());

    // A colour change alone recolours at once and restyles nothing: a text changed without its bit stays unsent.
    item->text1.texts[size_t(primary())] = "Unsent";
    // The item's colour has three components; the slot's has four, with alpha 1 filled in.
    item->fontColor = float3(1.0f, 0.0f, 0.0f);
    item->pendingFlags |= InfoPanelARItem::FontColorChanged;
    item->update();
    EXPECT_EQ(panel->getTextSlots()[0]->color, float4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(textOf(panel), "Exit");
    // Another locale's text restyles but shows nothing new.
    item->text1.texts[size_t(primary() == 0 ? 1 : 0)] = "Elsewhere";
    // The bit sends the primary locale's text, which has been "Unsent" since the step before, so
    // that appears now and "Elsewhere" does not.
    item->pendingFlags |= InfoPanelARItem::TextChanged;
    item->update();
    EXPECT_EQ(textOf(panel), "Unsent");
}

// Both items refer to one asset, and the loaded resource hangs on the asset, not on the item. The
// first update fills it; the second has to find it there, which the unchanged pointer shows.
TEST_F(InfoPanelARItemTest, TwoPanelsShareOneLoadedImage) {
    Asset* image = picture("shared.png");
    InfoPanelARItem* a = stamp();
    InfoPanelARItem* b = stamp();
    for (InfoPanelARItem* item : {a, b}) {
        // Type 206 has an image as well as a text, so both panels get an image slot.
        item->infoPanelType = 206;
        item->image1.set(image);
    }
    a->update();
    Tulm::Resource* loaded = image->resource();
    ASSERT_NE(loaded, nullptr);
    b->update();
    EXPECT_EQ(image->resource(), loaded) << "not loaded again";
    EXPECT_EQ(a->panelNode()->getImageSlots()[0]->resource, loaded);
    EXPECT_EQ(b->panelNode()->getImageSlots()[0]->resource, loaded);

    // A picture that does not load leaves its place empty.
    Asset* broken = addAsset("broken.png", "PNG? no");
    // This panel already shows the shared picture, so the failed load must replace it with null
    // and not leave the old one standing. The slot itself remains.
    b->image1.set(broken);
    b->update();
    EXPECT_EQ(broken->resource(), nullptr);
    EXPECT_EQ(b->panelNode()->getImageSlots()[0]->resource, nullptr);
}

// Checks the lookup at its edges, then the rows themselves, then a whole item with an unknown
// type.
TEST_F(InfoPanelARItemTest, ATypeOutsideTheTableIsText) {
    const InfoPanelTypeTraits& text = InfoPanelARItem::typeTraits(201);
    // 199 and 208 lie just outside the range 200 to 207, 300 lies far above it and -1 is negative.
    // Comparing addresses shows that each gets the very row of 201, not merely one with equal
    // values.
    for (int32_t type : {199, 208, 300, -1}) {
        EXPECT_EQ(&InfoPanelARItem::typeTraits(type), &text) << type;
    }
    // Of these rows only 205 lacks a text and only 205 allows a frame; 205 to 207 have an image
    // and allow the rounded border.
    struct Row {
        int32_t type;
        bool hasText, hasImage, allowsFrame, allowsRoundedBorder;
    } rows[] = {{200, true, false, false, false}, {204, true, false, false, false}, {205, false, true, true, true},
                {206, true, true, false, true},   {207, true, true, false, true}};
    for (const Row& row : rows) {
        const InfoPanelTypeTraits& t = InfoPanelARItem::typeTraits(row.type);
        EXPECT_EQ(t.hasText, row.hasText) << row.type;
        EXPECT_EQ(t.hasImage, row.hasImage) << row.type;
        EXPECT_EQ(t.allowsFrame, row.allowsFrame) << row.type;
        EXPECT_EQ(t.allowsRoundedBorder, row.allowsRoundedBorder) << row.type;
        EXPECT_EQ(t.forcedAutoRotate, -1);
    }
    InfoPanelARItem* item = stamp();
    // The fallback applies to the panel alone: the node becomes 201 while the item keeps 300.
    item->infoPanelType = 300;
    item->text1.texts[size_t(primary())] = "Fallback";
    item->update();
    EXPECT_EQ(item->panelNode()->getType(), 201);
    EXPECT_EQ(textOf(item->panelNode()), "Fallback");
    EXPECT_EQ(item->infoPanelType, 300) << "the stored code stays as read";
}
