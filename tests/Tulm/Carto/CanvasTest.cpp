#include "Tulm/Carto/Canvas.h"

#include <gtest/gtest.h>

using Tulm::Carto::Canvas;

TEST(Canvas, NewCanvasReadsZero) {
    Canvas canvas(4, 4);
    std::vector<uint8_t> rgba(64, 7);
    canvas.getImageData(rgba.data(), 4, 4, 16, 0, 0);
    for (uint8_t b : rgba)
        EXPECT_EQ(b, 0);
}
