// The draw list's state, style stack and its encoding into vertex attributes, and the transform, clip and font
// stacks, on the no-op back end.
#include "SharedContext.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Draw/detail/DrawListImpl.h"

#include <gtest/gtest.h>

using namespace filament::math;
using Tulm::DrawList;
using Tulm::DrawListStyle;

namespace {

// Drives a draw list through pushes, pops and draws, then reads the results straight from its
// implementation record. Each fixture test gets a fresh list on the shared context and destroys it
// afterwards, so no stack or state carries over. Style values reach the encoded record when
// encodeStyle runs, either called directly or through addPoints and endFrame, and the vertices
// hold what was current when they were added. Pushes and pops return how many entries they
// handled, which is what scopes rely on to undo their owner's work.
struct DrawListFixture : ::testing::Test {
    void SetUp() override { list = DrawList::create(sharedContext()); }
    void TearDown() override { sharedContext()->destroy(list); }
    DrawList::Impl& impl() { return *list->impl(); }
    DrawList* list = nullptr;
};

using DrawListState = DrawListFixture;

TEST_F(DrawListState, ANewListStartsWithTheDefaultState) {
    EXPECT_EQ(list->spaceDomain(), 0);
    EXPECT_EQ(list->textMode(), 0);
    EXPECT_EQ(list->imageSpaceDomain(), 2);
    EXPECT_EQ(list->batch(), 1);
    EXPECT_FALSE(list->depthCulling());
    EXPECT_TRUE(list->depthWrite());
    EXPECT_TRUE(list->style() == DrawListStyle());
    EXPECT_EQ(list->style().getInt(12), 3);
    EXPECT_EQ(list->style().getFloat(13), 12.0f);
    EXPECT_EQ(list->style().getColor(23), DrawListStyle::rgba(0, 0, 0, 64));
    for (int b = 0; b < DrawList::BATCH_COUNT; ++b) {
        for (const DrawList::Buffer& buffer : impl().batches[b].buffers) {
            EXPECT_EQ(buffer.vertices.count + buffer.indices.count + buffer.ranges.count, 0u);
        }
    }
    // Every canvas instance exists for every domain, each its own.
    for (const auto& triple : impl().instances) {
        EXPECT_NE(triple.triangle, nullptr);
        EXPECT_NE(triple.line, nullptr);
        EXPECT_NE(triple.point, nullptr);
    }
    // Sharing an instance between domains would pass the null checks above, so the pointers of two
    // domains are compared as well.
    EXPECT_NE(impl().instances[0].line, impl().instances[1].line);
}

TEST_F(DrawListState, BatchesAndDomainsOutsideTheirRangeNeverIndexPastTheTables) {
    list->setBatch(7);
    EXPECT_EQ(list->batch(), 1);
    list->setBatch(-1);
    EXPECT_EQ(list->batch(), 1);
    list->setBatch(3);
    EXPECT_EQ(list->batch(), 3);
    // The domain is stored as given, unlike the batch. The bound is applied at lookup instead: 9
    // resolves to the CLIP instances, and the range recorded by addPoints carries that same
    // instance.
    list->setSpaceDomain(9);
    EXPECT_EQ(list->spaceDomain(), 9);
    EXPECT_EQ(impl().currentInstances().point, impl().instances[DrawList::CLIP].point);
    const double3 p(0.0);
    list->addPoints(&p, 1);
    EXPECT_EQ(impl().batches[3].buffers[DrawList::POINTS].ranges.data[0].instance, impl().instances[2].point);
}

TEST_F(DrawListState, PrioritiesAreClampedAndDrawStatesSaved) {
    list->setPriority(9);
    EXPECT_EQ(impl().priority, 7);
    list->setSpaceDomain(3);
    list->setBatch(2);
    list->saveDrawState();
    list->setSpaceDomain(1);
    list->setBatch(0);
    // Changed after the save, so the restore has to bring back the culling flag along with the
    // domain and batch.
    list->setDepthCulling(true);
    list->restoreDrawState();
    EXPECT_EQ(list->spaceDomain(), 3);
    EXPECT_EQ(list->batch(), 2);
    EXPECT_FALSE(list->depthCulling());
    list->restoreDrawState(); // nothing saved: nothing changes
    EXPECT_EQ(list->spaceDomain(), 3);
}

using DrawListStyleStack = DrawListFixture;

// A push checks both the slot's range and its value type, and returns 1 or 0. Slot 12 takes an int
// but 13 does not, as it holds a float; slot 23 takes a colour and 24 a float; -1 and 25 lie
// outside the table.
TEST_F(DrawListStyleStack, PushesOfTheWrongTypeOrOutOfRangeAreRefused) {
    struct Case {
        char kind;
        int slot;
        int expected;
    } cases[] = {{'i', 13, 0}, {'i', 12, 1}, {'i', 20, 0}, {'f', 25, 0}, {'f', 24, 1}, {'f', 2, 0},
                 {'c', 24, 0}, {'c', 23, 1}, {'c', 6, 0},  {'i', -1, 0}, {'f', 0, 1}};
    for (const Case& c : cases) {
        // Accepted pushes stay on the stack from case to case, so growth is measured against the
        // size just before each push.
        const size_t before = impl().styleStack.size();
        const int r = c.kind == 'i'   ? list->pushStyleInt(c.slot, 1)
                      : c.kind == 'f' ? list->pushStyleFloat(c.slot, 1.0f)
                                      : list->pushStyleColor(c.slot, 0);
        EXPECT_EQ(r, c.expected) << c.kind << " slot " << c.slot;
        EXPECT_EQ(impl().styleStack.size(), before + size_t(r));
    }
    // A whole style pushes one entry for each of the slots 0 to 24, hence 25.
    EXPECT_EQ(list->pushStyles(DrawListStyle()), 25);
}

TEST_F(DrawListStyleStack, PopsRestoreAndMarkSlotsForEncoding) {
    ASSERT_EQ(list->pushStyleFloat(6, 2.0f), 1);
    impl().encodeStyle();
    EXPECT_EQ(impl().encoded.lineWidth, 8); // 2/64 x 255 = 7.97
    EXPECT_EQ(list->popStyle(1), 1u);
    EXPECT_EQ(list->style().getFloat(6), 0.5f);
    // The pop must mark the slot as changed, or the next encode would keep the stale byte 8
    // instead of returning to 2 (0.5/64 x 255 = 1.99).
    EXPECT_EQ(impl().changed[6], 1);
    impl().encodeStyle();
    EXPECT_EQ(impl().encoded.lineWidth, 2);
    EXPECT_EQ(list->popStyle(0), 0u);
    list->pushStyleInt(12, 4);
    list->pushStyleColor(7, 0);
    // Asking for more than the stack holds pops what is there and returns that number: 5 asked, 2
    // popped.
    EXPECT_EQ(list->popStyle(5), 2u);
    EXPECT_EQ(list->popStyle(1), 0u);
}

TEST_F(DrawListStyleStack, ScopesPopWhatTheirOwnersCounted) {
    list->setSpaceDomain(1);
    {
        DrawList::Scope scope = list->scope();
        ASSERT_NE(scope.scratch, nullptr);
        // The scope pops only what is added to its counters, so each push's return value must be
        // summed here. A refused push adds 0 and keeps the count right.
        scope.styles += list->pushStyleInt(12, 2);
        scope.styles += list->pushStyleFloat(6, 1.0f);
        scope.transforms += list->pushTransform(mat4::translation(double3(1, 2, 3)), false);
        // Batch and domain need no counting: the scope puts back the values they had when it was
        // made, 1 and 1.
        list->setBatch(2);
        list->setSpaceDomain(3);
    }
    EXPECT_TRUE(impl().styleStack.empty());
    EXPECT_FALSE(impl().currentTransform.has_value());
    EXPECT_EQ(list->batch(), 1);
    EXPECT_EQ(list->spaceDomain(), 1);
    EXPECT_EQ(list->style().getInt(12), 3);
}

TEST(DrawListEncoding, ColoursAndWidthsArePackedForTheShaders) {
    using Tulm::EncodedStyle;
    // Red sits in the lowest byte and alpha in the highest. Channels are made linear, then
    // multiplied by alpha, so white at alpha 128 gives 0x80 in all four bytes.
    EXPECT_EQ(EncodedStyle::packColor(DrawListStyle::rgba(255, 0, 0, 255)), 0xFF0000FFu);
    EXPECT_EQ(EncodedStyle::packColor(DrawListStyle::rgba(255, 255, 255, 128)), 0x80808080u);
    // sRGB 128 is linear 0.2195: 56 at full alpha, 28 at half.
    EXPECT_EQ(EncodedStyle::packColor(DrawListStyle::rgba(128, 0, 0, 255)) & 0xFFu, 56u);
    EXPECT_EQ(EncodedStyle::packColor(DrawListStyle::rgba(128, 0, 0, 128)) & 0xFFu, 28u);
    struct Width {
        float pixels, scale;
        uint8_t expected;
    } widths[] = {{0.5f, 1.0f, 2}, {0.5f, 2.0f, 4}, {64.0f, 1.0f, 255}, {100.0f, 1.0f, 255}, {-3.0f, 1.0f, 0}};
    // Widths are multiplied by the scale, then mapped from 0..64 pixels to 0..255 and clamped: 0.5
    // x 2 = 1 pixel gives 3.98, stored as 4, while 100 stops at 255 and -3 at 0.
    for (const Width& w : widths) {
        EXPECT_EQ(EncodedStyle::widthByte(w.pixels, w.scale), w.expected) << w.pixels << " x " << w.scale;
    }
}

TEST_F(DrawListStyleStack, EncodingFollowsThePixelScaleOfItsMoment) {
    // Slot 24 is the pixel scale. It multiplies the point size in slot 0, 9 x 2 = 18, and also the
    // default line width of 0.5, which no push here touches.
    list->pushStyleFloat(24, 2.0f);
    list->pushStyleFloat(0, 9.0f);
    list->pushStyleFloat(10, 1.0f);
    const double3 p(0.0);
    list->addPoints(&p, 1);
    const auto* v = reinterpret_cast<const DrawList::PointVertex*>(impl().buffer(DrawList::POINTS).vertices.data);
    EXPECT_EQ(v->params[0], 18.0f);
    EXPECT_EQ(impl().encoded.dashSpeed, 64);
    EXPECT_EQ(impl().encoded.lineWidth, 4) << "a new pixel scale re-encodes the widths drawn by default";
    list->popStyle(3);
    list->addPoints(&p, 1);
    EXPECT_EQ(impl().encoded.lineWidth, 2) << "and the old scale again when popped";
    // The reset re-encodes everything with the default scale.
    list->endFrame();
    // No draw follows the reset, so endFrame itself must have encoded the defaults.
    EXPECT_EQ(impl().encoded.pointSize, 4.0f);
    EXPECT_EQ(impl().encoded.fillColor, 0xFF0000FFu);
}

TEST(DrawListEncoding, TextModesEncodeInEighths) {
    DrawList* list = DrawList::create(sharedContext());
    for (auto [mode, byte] : {std::pair{1, 32}, {2, 64}, {3, 96}}) {
        list->setTextMode(mode);
        // Set by hand so that encodeStyle has work to do, as no style slot was pushed. The byte is
        // mode/8 x 255 rounded: 31.9, 63.75 and 95.6 give 32, 64 and 96.
        list->impl()->styleChanged = 1;
        list->impl()->encodeStyle();
        EXPECT_EQ(list->impl()->encoded.textMode, byte);
    }
    sharedContext()->destroy(list);
}

using DrawListStacks = DrawListFixture;

TEST_F(DrawListStacks, TransformsComposeAndPopBackToNone) {
    const mat4 a = mat4::translation(double3(1, 0, 0));
    const mat4 b = mat4::scaling(double3(2.0));
    list->pushTransform(a, false);
    list->pushTransform(b, false);
    ASSERT_TRUE(impl().currentTransform.has_value());
    EXPECT_EQ(*impl().currentTransform, a * b);
    const double3 p(1, 1, 1);
    list->addPoints(&p, 1);
    const auto* v = reinterpret_cast<const DrawList::PointVertex*>(impl().buffer(DrawList::POINTS).vertices.data);
    // x = 1 is doubled to 2, then moved to 3; the other order would give 4.
    EXPECT_EQ(v->position[0], 3.0f) << "b applies first, then a";
    // With true the matrix replaces the current transform instead of multiplying it, yet it is
    // still one stack entry, so the pop below counts 3.
    list->pushTransform(b, true);
    EXPECT_EQ(*impl().currentTransform, b);
    EXPECT_EQ(list->popTransform(10), 3u);
    EXPECT_FALSE(impl().currentTransform.has_value());
    EXPECT_EQ(list->popTransform(1), 0u);
}

TEST_F(DrawListStacks, ClipsReplaceAndPopToNone) {
    list->pushClip(mat4::scaling(double3(2.0)));
    list->pushClip(mat4());
    ASSERT_TRUE(impl().currentClip.has_value());
    EXPECT_EQ(impl().currentClip->matrix, mat4());
    EXPECT_EQ(list->popClip(1), 1u);
    // Popping brings back the clip underneath, so a replaced clip is kept on the stack rather than
    // lost.
    EXPECT_EQ(impl().currentClip->matrix, mat4::scaling(double3(2.0)));
    EXPECT_EQ(list->popClip(4), 1u);
    EXPECT_FALSE(impl().currentClip.has_value());
}

TEST_F(DrawListStacks, TheResetEmptiesStacksAndKeepsTheDomain) {
    list->setSpaceDomain(3);
    list->setBatch(0);
    list->pushStyleInt(12, 1);
    list->pushTransform(mat4(), false);
    list->pushClip(mat4());
    // A made-up address that serves only as a value different from the default font. No text may
    // be drawn before endFrame takes it off.
    list->pushFont(reinterpret_cast<Tulm::Font*>(0x10));
    list->endFrame();
    EXPECT_EQ(list->spaceDomain(), 3);
    // The batch returns to its default of 1, while the domain set above survives the reset.
    EXPECT_EQ(list->batch(), 1);
    EXPECT_TRUE(impl().styleStack.empty() && impl().transformStack.empty() && impl().clipStack.empty() &&
                impl().fontStack.empty());
    EXPECT_FALSE(impl().currentTransform || impl().currentClip);
    // The reset goes back to the context's default distance-field font.
    ASSERT_NE(impl().defaultFont, nullptr);
    EXPECT_EQ(impl().currentFont, impl().defaultFont);
}

} // namespace
