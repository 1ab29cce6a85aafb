// The link mode's base mark of every locatable object: one icon glyph at the object's position, in the scene's
// draw list, for the marked candidate states only, with the outline darker while hovered.
#include "studio/document/Locatable.h"

#include "SharedContext.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Draw/DrawListStyle.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Text/FontRegistry.h"
#include "Tulm/UI/Icons.h"

#include "EmbeddedResources.h"

#include <gtest/gtest.h>

#include <cstring>

using filament::math::double3;

namespace {

class Marked : public Tulm::Studio::IntegrationUI::Locatable {
public:
    double3 getPositionAccurate() const override { return double3(7.0, 1.0, -3.0); }
};

// A small screen whose scene draw list takes the marks; its text batch is where they land.
class Locatable : public ::testing::Test {
protected:
    void SetUp() override {
        screen = new Tulm::Screen(context);
        screen->setViewport(0, 0, 64, 48);
        visitor = screen->getScene()->getVisitor();
        visitor->begin(screen);
        list = static_cast<Tulm::DrawList*>(visitor->drawList());
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        if (list) {
            list->endFrame();
        }
        context->destroy(screen);
    }
    const Tulm::DrawList::Buffer& text() const { return list->batchBuffer(1, Tulm::DrawList::TEXT); }

    Tulm::Context* context = sharedContext();
    Tulm::Screen* screen = nullptr;
    Tulm::SceneVisitor* visitor = nullptr;
    Tulm::DrawList* list = nullptr;
    Marked marked;
};

TEST_F(Locatable, TheLinkMarkIsOneIconGlyphAtThePosition) {
    const Tulm::DrawList::Buffer& text = this->text();

    // Without the icon font there is nothing to draw with.
    marked.renderLinkIndicator(visitor, 3);
    EXPECT_EQ(text.vertices.count, 0u);

    // Any distance-field font under the icon font's name; the mark's code points fall to its replacement glyph.
    auto bytes = Tulm::EmbeddedResources::find("fonts/default_mtsdf_16_8.arfont");
    Tulm::Font* icons =
        Tulm::FontRegistry::loadArteryFont(*context, bytes.data(), bytes.size(), "::remixicon", Tulm::Font::Options());
    ASSERT_NE(icons, nullptr);
    struct Case {
        uint32_t mode;
        uint64_t vertices;
        uint32_t outlineAlpha;
    } cases[] = {{3, 4, 128}, {4, 4, 128}, {3 | 0x1000000, 4, 255}, {4 | 0x2000000, 4, 255}, {2, 0, 0},
                 {0x1000000, 0, 0}};
    for (const Case& c : cases) {
        list->endFrame();
        marked.renderLinkIndicator(visitor, c.mode);
        ASSERT_EQ(text.vertices.count, c.vertices) << std::hex << c.mode;
        EXPECT_EQ(list->popStyle(1), 0u) << "styles popped";
        EXPECT_EQ(list->popFont(1), 0u) << "font popped";
        if (c.vertices) {
            const auto* v = reinterpret_cast<const Tulm::TextVertex*>(text.vertices.data);
            EXPECT_EQ(v->anchor[0], 7.0f);
            EXPECT_EQ(v->anchor[1], 1.0f);
            EXPECT_EQ(v->anchor[2], -3.0f);
            EXPECT_EQ(v->size, 12.0f);
            EXPECT_EQ(v->outlineColor >> 24, c.outlineAlpha);
            EXPECT_EQ(v->outlineWidth, 8); // 2 pixels
            EXPECT_EQ(text.ranges.count, 1u);
        }
    }
    Tulm::Font::destroy(icons);
}

uint32_t iconCodePoint(const char* name) {
    for (const auto& icon : Tulm::Icons::kAll) {
        if (std::strcmp(icon.name, name) == 0) {
            return icon.codePoint;
        }
    }
    return 0;
}

TEST_F(Locatable, TheLinkMarksAreTheIconFontsOwnGlyphs) {
    Tulm::Font* icons = Tulm::FontRegistry::remixIconFont(*context);
    ASSERT_NE(icons, nullptr);
    icons->prepareMaterials();
    const Tulm::DrawList::Buffer& text = this->text();
    for (uint32_t state : {3u, 4u}) {
        const uint32_t codePoint = iconCodePoint(state == 3 ? "Linkable" : "Linked");
        const Tulm::Font::Glyph* glyph = icons->findGlyph(codePoint);
        ASSERT_NE(glyph, nullptr);
        ASSERT_NE(glyph, icons->findGlyph(iconCodePoint(state == 3 ? "Linked" : "Linkable")))
            << "each state its own mark";
        list->endFrame();
        marked.renderLinkIndicator(visitor, state);
        ASSERT_EQ(text.vertices.count, 4u) << state;
        // The quad is the glyph's own: its atlas corners and a box with area.
        const auto* v = reinterpret_cast<const Tulm::TextVertex*>(text.vertices.data);
        for (uint32_t corner = 0; corner < 4; ++corner) {
            float u = 0, w = 0;
            glyph->getTexCoord(corner, u, w);
            EXPECT_EQ(v[corner].uv[0], u) << state << " corner " << corner;
            EXPECT_EQ(v[corner].uv[1], w) << state << " corner " << corner;
        }
        EXPECT_LT(v[0].offset[0], v[3].offset[0]);
        EXPECT_LT(v[0].offset[1], v[3].offset[1]);
    }
}

} // namespace
