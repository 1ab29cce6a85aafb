// The ring of short-lived text buffers.
#include "studio/document/ScratchText.h"

#include <gtest/gtest.h>

#include <set>

using namespace Tulm::Studio::IntegrationUI;

TEST(ScratchText, EightDistinctBuffersComeRoundAgain) {
    std::set<char*> buffers;
    char* first = ScratchText::next();
    buffers.insert(first);
    for (int i = 1; i < 8; ++i) {
        buffers.insert(ScratchText::next());
    }
    EXPECT_EQ(buffers.size(), 8u);
    EXPECT_EQ(ScratchText::next(), first); // the ninth call after a given call
}
