/*
 * Checks that a requested index wraps into the template list, and that an empty list answers with
 * index -1 and a null template. The moves in the table are chained, each starting where the one
 * before it ended.
 */
#include "studio/document/ShapeTemplates.h"

#include <gtest/gtest.h>

using namespace Tulm::Studio::IntegrationUI;

TEST(ShapeTemplates, SelectionWrapsAroundTheList) {
    ShapeTemplates shapes;
    shapes.select(3);
    EXPECT_EQ(shapes.currentIndex(), -1);
    EXPECT_EQ(shapes.currentTemplate(), nullptr);
    shapes.templates.push_back({"Square", {}});
    shapes.select(7);
    EXPECT_EQ(shapes.currentIndex(), 0);
    shapes.templates.push_back({"Circle", {}});
    shapes.templates.push_back({"Star", {}});
    struct Step {
        int move; // -1 previous, 1 next, else select that index
        // Expected index among three templates: 5 mod 3 = 2, and -4 + 6 = 2.
        int32_t index;
    } steps[] = {{1, 1}, {1, 2}, {1, 0}, {-1, 2}, {-1, 1}, {5, 2}, {-4, 2}};
    shapes.select(0);
    for (const Step& step : steps) {
        if (step.move == 1) {
            shapes.next();
        } else if (step.move == -1) {
            shapes.previous();
        } else {
            shapes.select(step.move);
        }
        EXPECT_EQ(shapes.currentIndex(), step.index) << step.move;
    }
    EXPECT_EQ(shapes.currentTemplate()->name, "Star");
}
