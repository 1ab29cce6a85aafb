#include "studio/shell/RedrawPredicate.h"

#include "studio/core/GlobalContext.h"

#include <gtest/gtest.h>

using Tulm::Studio::RedrawPredicate;

namespace {

// A check that passes the time gate: a whole second has gone by.
bool check(RedrawPredicate& predicate, const RedrawPredicate::Signature& signature, bool shown = true) {
    return predicate.shouldSkip(1.0f, signature, shown);
}

} // namespace

TEST(RedrawPredicate, TheFirstCheckRendersAndIdleChecksSlowDown) {
    RedrawPredicate predicate;
    // The stored signature starts all zero, but the time gate starts open.
    EXPECT_TRUE(check(predicate, {}));
    EXPECT_FLOAT_EQ(predicate.rate(), 30.0f);

    const RedrawPredicate::Signature changed{1, 0, 0, 0, 7, 0};
    EXPECT_FALSE(check(predicate, changed)) << "a changed signature renders";
    EXPECT_FLOAT_EQ(predicate.rate(), 60.0f);
    for (int n = 1; n <= 100; ++n) {
        EXPECT_TRUE(check(predicate, changed)) << "unchanged check " << n;
        const float expected = n <= 9 ? 30.0f : n < 60 ? 15.0f : n < 85 ? 5.0f : 1.0f;
        ASSERT_FLOAT_EQ(predicate.rate(), expected) << "unchanged check " << n;
    }
}

TEST(RedrawPredicate, HiddenWindowChecksFiveTimesASecond) {
    RedrawPredicate predicate;
    RedrawPredicate::Signature signature{};
    for (uint32_t i = 1; i <= 3; ++i) {
        signature[5] = i;
        EXPECT_FALSE(check(predicate, signature, false)) << "a change still renders";
        EXPECT_FLOAT_EQ(predicate.rate(), 5.0f);
        EXPECT_EQ(predicate.idleCount(), 0);
    }
    signature[0] = 9;
    EXPECT_FALSE(check(predicate, signature, true));
    EXPECT_FLOAT_EQ(predicate.rate(), 60.0f);
}

TEST(RedrawPredicate, ChecksOnlyAtTheCurrentRate) {
    RedrawPredicate predicate;
    const RedrawPredicate::Signature a{1, 2, 3, 4, 5, 6};
    const RedrawPredicate::Signature b{1, 2, 3, 4, 5, 7};
    EXPECT_FALSE(predicate.shouldSkip(0.0f, a, true));
    // At 60 checks a second, 10 ms is too early even for a change; 16 ms plus the slack of 1 ms is not.
    EXPECT_TRUE(predicate.shouldSkip(0.010f, b, true));
    EXPECT_FALSE(predicate.shouldSkip(0.006f, b, true));
}

TEST(RedrawPredicate, EditorSignatureWithoutViewsIsZero) {
    Tulm::Studio::GlobalContext global;
    EXPECT_EQ(Tulm::Studio::EditorSignature(global), RedrawPredicate::Signature{});
}

TEST(RedrawPredicate, AChangeAtAnIdlePassDrawsAtOnceAndAnUnchangedPictureNever) {
    RedrawPredicate predicate;
    RedrawPredicate::Signature signature{1, 0, 0, 0, 7, 0};
    EXPECT_FALSE(check(predicate, signature));
    for (int n = 0; n < 70; ++n) {
        ASSERT_TRUE(check(predicate, signature)) << "unchanged check " << n;
    }
    ASSERT_FLOAT_EQ(predicate.rate(), 5.0f);
    // An event wakes the loop 20 ms after the last idle pass: what it changed is drawn in that pass.
    signature[4] = 8;
    EXPECT_FALSE(predicate.shouldSkip(0.020f, signature, true));
    EXPECT_FLOAT_EQ(predicate.rate(), 60.0f);
    // Passes without a change draw nothing, however long apart.
    for (float frameTime : {0.017f, 0.2f, 1.0f, 5.0f}) {
        EXPECT_TRUE(predicate.shouldSkip(frameTime, signature, true)) << frameTime;
    }
}

TEST(RedrawPredicate, AWindowThatLostItsPixelsIsDrawnAgainUnchanged) {
    RedrawPredicate predicate;
    const RedrawPredicate::Signature signature{1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(check(predicate, signature));
    EXPECT_TRUE(check(predicate, signature));
    EXPECT_FALSE(predicate.shouldSkip(1.0f, signature, true, true)) << "exposed";
    EXPECT_FLOAT_EQ(predicate.rate(), 60.0f);
    EXPECT_TRUE(check(predicate, signature));
}

TEST(RedrawPredicate, ARateLimitSpacesChangedPicturesAndPacesTheLoop) {
    RedrawPredicate predicate;
    predicate.setRateLimit(15.0f);
    RedrawPredicate::Signature signature{1, 0, 0, 0, 7, 0};
    EXPECT_FALSE(check(predicate, signature));
    EXPECT_FLOAT_EQ(predicate.rate(), 15.0f) << "the loop sleeps between pictures";
    // A picture that changes at every pass of a 60 Hz loop is drawn at every fourth pass only.
    struct Pass {
        float frameTime;
        bool skipped;
    };
    for (const Pass& pass : {Pass{1.0f / 60.0f, true}, Pass{1.0f / 60.0f, true}, Pass{1.0f / 60.0f, true},
                             Pass{1.0f / 60.0f, false}, Pass{0.05f, true}, Pass{0.02f, false}}) {
        ++signature[4];
        EXPECT_EQ(predicate.shouldSkip(pass.frameTime, signature, true), pass.skipped) << pass.frameTime;
    }
    // Limits outside (0, 60) mean none.
    for (float limit : {0.0f, -1.0f, 60.0f, 240.0f}) {
        predicate.setRateLimit(limit);
        ++signature[4];
        EXPECT_FALSE(predicate.shouldSkip(1.0f / 60.0f, signature, true)) << limit;
        EXPECT_FLOAT_EQ(predicate.rate(), 60.0f) << limit;
    }
}
