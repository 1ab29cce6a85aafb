#include "SharedContext.h"

#include "CapturedLog.h"
#include "InfoPanelTestSupport.h"
#include "ScratchFolder.h"
#include "Tulm/Carto/CartoPackage.h"
#include "Tulm/Carto/InfoPanel.h"
#include "Tulm/Carto/InfoPanelSharedData.h"
#include "Tulm/Carto/InfoPanelStyle.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Event/Tween.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Text/Font.h"

#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <math/mat4.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using Tulm::Carto::InfoPanel;
using Tulm::Carto::InfoPanelSharedData;

namespace {

class InfoPanelNode : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context = sharedContext();
        InfoPanel::loadStyles(context);
        visitor = new Tulm::SceneVisitor(context);
    }
    static void TearDownTestSuite() {
        delete visitor;
        visitor = nullptr;
    }
    void TearDown() override {
        for (InfoPanel* p : made) {
            context->destroy(p);
        }
    }
    InfoPanel* panel(int type, const std::string& text = "") {
        return makePanel(context, *visitor, type, text, made);
    }
    static float scaleOf(InfoPanel* p) {
        filament::TransformManager& tm = *context->getTransformManager();
        return tm.getTransform(tm.getInstance(p->getRenderableEntity()))[0][0];
    }

    static Tulm::Context* context;
    static Tulm::SceneVisitor* visitor;
    std::vector<InfoPanel*> made;
};

Tulm::Context* InfoPanelNode::context = nullptr;
Tulm::SceneVisitor* InfoPanelNode::visitor = nullptr;

} // namespace

TEST_F(InfoPanelNode, ConstructionDefaultsAndTheFirstBuild) {
    InfoPanel* p = InfoPanel::create(context);
    made.push_back(p);
    EXPECT_EQ(p->getType(), 201);
    EXPECT_EQ(p->getFlags(), InfoPanel::DIRTY);
    EXPECT_EQ(p->flags & 0xA0000u, 0xA0000u);
    EXPECT_EQ(p->renderableCount(), 0u);
    EXPECT_NE(InfoPanelSharedData::get(context)->font, nullptr);
    EXPECT_TRUE(InfoPanelSharedData::get(context)->font->isPrepared());
    p->accept(*visitor, 0.0f);
    EXPECT_EQ(p->getFlags(), InfoPanel::REGISTERED);
    EXPECT_EQ(p->renderableCount(), 1u);
    EXPECT_EQ(p->getTextSlots().size(), 1u);
    EXPECT_TRUE(InfoPanelSharedData::get(context)->findFrame(201)->users.contains(p));
    EXPECT_NE(InfoPanelSharedData::get(context)->findFrame(201)->texture, nullptr) << "decoded on first use";
    // The same type again marks nothing.
    p->setStyle(201);
    EXPECT_EQ(p->getFlags(), InfoPanel::REGISTERED);
}

TEST_F(InfoPanelNode, AnchorsMoveThePanelOffItsOrigin) {
    struct Case {
        int type;
        bool right, bottom;
    };
    for (const Case& c : {Case{203, true, true}, Case{204, false, true}, Case{201, false, false}}) {
        SCOPED_TRACE(c.type);
        InfoPanel* p = panel(c.type, "Exit");
        const float Wp = p->builtWidth(), Hp = p->builtHeight();
        const Tulm::Node::Bounds b = p->localBounds();
        EXPECT_FLOAT_EQ(float(b.center[0]), c.right ? -Wp / 2 : 0.0f);
        EXPECT_FLOAT_EQ(float(b.center[1]), c.bottom ? Hp / 2 : 0.0f);
        EXPECT_EQ(b.halfExtent[2], double(0.01f));
        float maxX = -1e9f, minY = 1e9f;
        for (const auto& v : p->builtVertices()) {
            maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y);
        }
        if (c.right) {
            EXPECT_NEAR(maxX, 0.0f, 1e-6f) << "the right edge lies on the origin";
        }
        if (c.bottom) {
            EXPECT_NEAR(minY, 0.0f, 1e-6f) << "the bottom edge lies on the origin";
        }
    }
}

TEST_F(InfoPanelNode, SizesFollowTheText) {
    // A long text in 201 grows the box up to sizeMax (1.5) and the panel to 1.7 at most.
    InfoPanel* longText = panel(201, std::string(20, 'W'));
    longText->setTextSize(0, 0.2f);
    longText->accept(*visitor, 0.0f);
    EXPECT_FLOAT_EQ(longText->builtWidth(), 1.5f + 0.1f + 0.1f);
    InfoPanel* shortText = panel(201, "i");
    EXPECT_FLOAT_EQ(shortText->builtWidth(), 0.26f) << "never narrower than the style's size";

    // 207: the image keeps 0.75 x 1.0 and the text sits to its right.
    InfoPanel* side = panel(207, "Gate 4");
    ASSERT_EQ(side->getImageSlots().size(), 1u);
    const auto& v = side->builtVertices();
    const float imageWidth = v[1].x - v[0].x, imageHeight = v[2].y - v[0].y;
    EXPECT_FLOAT_EQ(imageWidth, 0.75f);
    EXPECT_FLOAT_EQ(imageHeight, 1.0f);
    float textMinX = 1e9f, textMaxX = -1e9f;
    for (size_t i = 4; i < v.size() && v[i].z != 0.0f; ++i) {
        textMinX = std::min(textMinX, v[i].x);
        textMaxX = std::max(textMaxX, v[i].x);
    }
    EXPECT_FLOAT_EQ(side->builtHeight(), 1.0f + 0.1f + 0.1f);
    EXPECT_NEAR(v[0].x, -side->builtWidth() / 2 + 0.1f, 1e-5f) << "left border";
    EXPECT_GT(textMinX, v[1].x) << "text right of the image";
    // Glyph ink may reach a little past the advance that measured the line.
    EXPECT_LT(textMaxX, side->builtWidth() / 2 - 0.1f + 0.01f);

    // 205 has no text slot: setText does nothing.
    InfoPanel* picture = panel(205);
    EXPECT_TRUE(picture->getTextSlots().empty());
    picture->setText("ignored", 0);
    EXPECT_EQ(picture->getFlags() & InfoPanel::TEXT_CHANGED, 0u);
    // Without a texture the image takes the aspect 0.75: 1.3 wide, 0.975 high, plus the borders.
    EXPECT_FLOAT_EQ(picture->builtHeight(), 1.3f * 0.75f + 0.2f);
}

TEST_F(InfoPanelNode, BackFaceCopiesTurnTheTextHalfAround) {
    InfoPanel* p = panel(202, "AB");
    const auto& v = p->builtVertices();
    const auto& idx = p->builtIndices();
    // Text vertices (z 0.01) then their copies (z -0.01), then the frame (z 0).
    size_t front = 0, back = 0;
    while (front < v.size() && v[front].z > 0.0f) {
        ++front;
    }
    while (front + back < v.size() && v[front + back].z < 0.0f) {
        ++back;
    }
    ASSERT_GT(front, 0u);
    ASSERT_EQ(back, front);
    for (size_t i = 0; i < front; ++i) {
        EXPECT_EQ(v[front + i].x, -v[i].x);
        EXPECT_EQ(v[front + i].y, v[i].y);
    }
    // Half a turn keeps each triangle's winding as seen from its own side.
    const size_t textIndices = (idx.size() - 18) / 2;
    for (size_t i = 0; i < textIndices; ++i) {
        EXPECT_EQ(idx[textIndices + i], idx[i] + front);
    }
    InfoPanel* flat = panel(201, "AB");
    for (const auto& vertex : flat->builtVertices()) {
        EXPECT_GE(vertex.z, 0.0f) << "201 draws no back face";
    }
}

TEST_F(InfoPanelNode, SettersMarkOnlyWhatChanged) {
    InfoPanel* p = panel(201, "a");
    ASSERT_EQ(p->getFlags(), InfoPanel::REGISTERED);
    p->setTextSize(0, p->getTextSlots()[0]->fontSize);
    p->setTextSize(5, 1.0f);
    p->setFillColor({1, 0, 0, 1}, 0);
    p->setUseFrame(true);
    p->setUseRoundedBorder(true);
    EXPECT_EQ(p->getFlags(), InfoPanel::REGISTERED);
    p->setTextSize(0, 0.2f);
    p->setUseFrame(false);
    p->setUseRoundedBorder(false);
    EXPECT_EQ(p->getFlags(), InfoPanel::REGISTERED | InfoPanel::TEXT_CHANGED | InfoPanel::USE_FRAME_CHANGED |
                                 InfoPanel::ROUNDED_BORDER_CHANGED);
    p->accept(*visitor, 0.0f);
    EXPECT_EQ(p->getFlags(), InfoPanel::REGISTERED);
    EXPECT_FLOAT_EQ(p->getTextSlots()[0]->fontSize, 0.2f);
    // A new style resets what the setters changed.
    p->setStyle(202);
    p->accept(*visitor, 0.0f);
    EXPECT_FLOAT_EQ(p->getTextSlots()[0]->fontSize, 0.079f);
    EXPECT_FALSE(InfoPanelSharedData::get(context)->findFrame(201)->users.contains(p));
    EXPECT_TRUE(InfoPanelSharedData::get(context)->findFrame(202)->users.contains(p));
}

TEST_F(InfoPanelNode, ReplacingAFrameRebuildsItsUsers) {
    InfoPanel* user = panel(203, "x");
    InfoPanelSharedData::FrameImage* frame = InfoPanelSharedData::get(context)->findFrame(203);
    ASSERT_NE(frame->texture, nullptr);
    const filament::Texture* texture = frame->texture;
    // The same data again: nothing happens.
    InfoPanel::registerFrameImage(context, {203, frame->data, frame->size, 4});
    EXPECT_EQ(frame->texture, texture);
    EXPECT_TRUE(user->getFlags() & InfoPanel::REGISTERED);
    // Other data: the user is taken down and rebuilds on its next frame with the new image.
    const auto other = Tulm::Carto::CartoPackage::entry(Tulm::Carto::CartoPackage::FRAME_204);
    InfoPanel::registerFrameImage(context, {203, other.data(), uint32_t(other.size()), 4});
    EXPECT_EQ(frame->texture, nullptr);
    EXPECT_FALSE(user->getFlags() & InfoPanel::REGISTERED);
    EXPECT_EQ(user->renderableCount(), 0u);
    user->accept(*visitor, 0.0f);
    EXPECT_TRUE(user->getFlags() & InfoPanel::REGISTERED);
    EXPECT_NE(frame->texture, nullptr);
    EXPECT_EQ(user->renderableCount(), 1u);
    // Back to the built-in image for the other tests.
    InfoPanel::unregisterFrameImage(context, 203);
    EXPECT_EQ(user->renderableCount(), 0u);
    user->setText("y", 0);
    user->accept(*visitor, 0.0f);
    EXPECT_EQ(user->renderableCount(), 0u) << "a type without frame image draws nothing";
    InfoPanel::loadStyles(context);
    user->accept(*visitor, 0.0f);
    EXPECT_EQ(user->renderableCount(), 1u);
}

TEST_F(InfoPanelNode, BadInputGivesTheDefaultTextureOrNoPanel) {
    CapturedLog log;
    // A frame that does not decode: the panel still draws, with the default texture.
    static const uint8_t junk[] = "not a png at all";
    InfoPanel::registerFrameImage(context, {150, junk, sizeof(junk), 1});
    InfoPanel* broken = panel(150);
    EXPECT_TRUE(log.saw("[FATAL] InfoPanel::registerWithFrame() -> frame image does not decode : 150"));
    EXPECT_EQ(broken->renderableCount(), 1u);
    EXPECT_EQ(InfoPanelSharedData::get(context)->findFrame(150)->texture, nullptr);
    InfoPanel::unregisterFrameImage(context, 150);

    // Image data that does not decode, and a missing file: the image slot keeps no resource.
    InfoPanel* picture = panel(205);
    picture->setImageData(junk, sizeof(junk), 0, false);
    EXPECT_TRUE(log.saw("InfoPanel::decodePng() -> image does not decode"));
    picture->setImageFile("/nonexistent/picture.png", 0);
    EXPECT_TRUE(log.saw("InfoPanel::setImageFile() -> image does not load : /nonexistent/picture.png"));
    EXPECT_EQ(picture->getImageSlots()[0]->resource, nullptr);
    picture->setImageData(nullptr, 0, 3, true); // a slot out of range
    picture->accept(*visitor, 0.0f);
    EXPECT_EQ(picture->renderableCount(), 1u);
    EXPECT_FLOAT_EQ(picture->builtHeight(), 1.3f * 0.75f + 0.2f);

    // A real PNG takes its own aspect: the 1024 x 336 frame image.
    const auto png = Tulm::Carto::CartoPackage::entry(Tulm::Carto::CartoPackage::FRAME_202);
    picture->setImageData(png.data(), png.size(), 0, false);
    ASSERT_NE(picture->getImageSlots()[0]->resource, nullptr);
    EXPECT_TRUE(picture->getImageSlots()[0]->owned) << "what the panel decoded is the panel's";
    picture->accept(*visitor, 0.0f);
    EXPECT_NEAR(picture->builtHeight(), 1.3f * 336.0f / 1024.0f + 0.2f, 1e-5f);

    // Header strips: bad data makes none; removing one that is not there is harmless.
    picture->setFrameTextureData(junk, sizeof(junk), true);
    ASSERT_NE(picture->getHeaderLayer(), nullptr);
    EXPECT_EQ(picture->getHeaderLayer()->resource, nullptr);
    picture->accept(*visitor, 0.0f);
    const size_t withoutStrip = picture->builtVertices().size();
    picture->setFrameTextureData(png.data(), png.size(), true);
    picture->accept(*visitor, 0.0f);
    EXPECT_EQ(picture->builtVertices().size(), withoutStrip + 4);
    picture->setFrameTexture(nullptr, false);
    picture->setFrameTexture(nullptr, false);
    EXPECT_EQ(picture->getHeaderLayer(), nullptr);

    // Invalid UTF-8 in the text ends it; nothing crashes.
    InfoPanel* text = panel(201, "ok\xC3");
    EXPECT_EQ(text->renderableCount(), 1u);
}

TEST_F(InfoPanelNode, AppearanceEndsAtFullScale) {
    Tulm::TweenManager* tweens = context->getTweenManager();
    // Forget the tweens of panels destroyed before (dropped by address at the next update).
    tweens->update(0.0f);
    InfoPanel* p = panel(201, "hi");
    p->play("Idle", 0);
    EXPECT_FLOAT_EQ(scaleOf(p), 0.0001f);
    p->play("Disappearance", 0);
    ASSERT_NE(p->getAnimation(), nullptr);
    tweens->update(0.0f);
    tweens->update(0.4f);
    EXPECT_LT(scaleOf(p), 1.0f);
    // Appearance stops the running one first.
    p->play("Appearance", 0);
    for (int i = 0; i < 12; ++i) {
        tweens->update(0.1f);
    }
    EXPECT_FLOAT_EQ(scaleOf(p), 1.0f);
    p->play("Looping", 0);
    EXPECT_EQ(p->getAnimation(), nullptr);
    EXPECT_FLOAT_EQ(scaleOf(p), 1.0f);

    std::vector<std::string> names{"old"};
    InfoPanel::animationNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Idle", "Appearance", "Looping", "Disappearance"}));

    // A panel destroyed while it appears leaves nothing running.
    InfoPanel* going = panel(201, "bye");
    going->play("Appearance", 1);
    context->destroy(going);
    made.pop_back();
    tweens->update(0.1f);
    tweens->update(0.1f);
}

TEST_F(InfoPanelNode, PicturesFromFilesAndAClearedRegistry) {
    ScratchFolder folder;
    const auto png = Tulm::Carto::CartoPackage::entry(Tulm::Carto::CartoPackage::FRAME_203);
    const std::string path = (folder / "header.png").string();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    InfoPanel* p = panel(206, "Lounge");
    p->setImageFile(path, 0);
    p->setFrameTextureFile(path);
    p->setBackTextureFile(path);
    ASSERT_NE(p->getImageSlots()[0]->resource, nullptr);
    EXPECT_TRUE(p->getImageSlots()[0]->owned);
    ASSERT_NE(p->getHeaderLayer(), nullptr);
    ASSERT_NE(p->getFrameLayer(), nullptr);
    EXPECT_NE(p->getFrameLayer()->resource, nullptr);
    const uint32_t dirty = p->getFlags();
    EXPECT_TRUE(dirty & InfoPanel::IMAGE_CHANGED);
    EXPECT_TRUE(dirty & InfoPanel::FRAME_TEXTURE_CHANGED);
    EXPECT_TRUE(dirty & InfoPanel::BACK_TEXTURE_CHANGED);
    p->accept(*visitor, 0.0f);
    // The picture takes the file's aspect (1024 x 749); the header strip stands above the panel.
    const auto& v = p->builtVertices();
    EXPECT_NEAR(v[2].y - v[0].y, 1.3f * 749.0f / 1024.0f, 1e-5f);
    const auto& strip = v[v.size() - 4];
    EXPECT_NEAR(strip.y, p->builtHeight() / 2 + 0.025f, 1e-6f);
    EXPECT_NEAR(v.back().y - strip.y, p->builtWidth() * 749.0f / 1024.0f, 1e-5f);
    // The same path again changes nothing; an empty one removes the layer.
    p->setFrameTextureFile(path);
    EXPECT_EQ(p->getFlags(), InfoPanel::REGISTERED);
    p->setBackTextureFile("");
    EXPECT_EQ(p->getFrameLayer(), nullptr);

    // Clearing the registry takes every user down; loading the styles again brings the frames back.
    InfoPanel::clearFrameImages(context);
    EXPECT_TRUE(InfoPanelSharedData::get(context)->frameImages.empty());
    EXPECT_EQ(p->renderableCount(), 0u);
    p->accept(*visitor, 0.0f);
    EXPECT_EQ(p->renderableCount(), 0u);
    InfoPanel::loadStyles(context);
    p->accept(*visitor, 0.0f);
    EXPECT_EQ(p->renderableCount(), 1u);
}
