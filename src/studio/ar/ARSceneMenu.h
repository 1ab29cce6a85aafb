#pragma once

#include <cstdint>
#include <functional>

namespace Tulm::Studio::IntegrationUI {

class CourseAR;
class Project;
class TourAR;

// The AR entries of the scene's context menu: generate a course from the selected graph nodes, use a selected
// geometry as the custom range of the items it holds, link the selected AR content to a course or to the
// semantic areas around it. Which entries show follows the classes of the selection. Main thread only.
namespace ARSceneMenu {

// What the selection offers, and whether each entry can be chosen.
struct Entries {
    enum Rule : uint8_t { None, GenerateCourse, AsCustomRange, LinkContent };
    Rule rule = None;
    bool generateEnabled = false; // a tour in the current stage
    bool asRangeEnabled = false;  // exactly one geometry of a semantic-area layer, and a current stage
    bool linkCourse = false;      // shown unless POIs are selected
    bool linkCourseEnabled = false;
    bool linkRangeEnabled = false; // a current stage
    TourAR* tour = nullptr;        // the first tour of the current stage
};

Entries entriesFor(Project* project);
// Draws them into the open context menu.
void render(Project* project);

// One tour's course submenu: its layer's courses, and "New.." when offered; the choice is handed over.
using CourseChoice = std::function<void(TourAR* tour, CourseAR* course, bool created)>;
void renderTourCourseMenu(TourAR* tour, const CourseChoice& choose, bool offerNew);

} // namespace ARSceneMenu

} // namespace Tulm::Studio::IntegrationUI
