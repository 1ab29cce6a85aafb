/*
 * Takes a course out of its tour's list together with setting its removed mark, and reverses both
 * on undo. Redo has to run first, since it records the index that undo inserts at.
 */
#include "studio/ar/CommandCourseARAddOrRemove.h"

#include "studio/ar/CourseAR.h"
#include "studio/ar/TourAR.h"

#include "Tulm/Core/TextTable.h"
#include "Tulm/UI/Icons.h"

#include <iterator>

namespace Tulm::Studio::IntegrationUI {

const char* CommandCourseARAddOrRemove<1>::name() const {
    return TextTable::lookup(TextTable::instance().current(), "Course - Remove");
}

const char* CommandCourseARAddOrRemove<1>::icon() const {
    return Icons::Delete;
}

bool CommandCourseARAddOrRemove<1>::redo() {
    std::vector<Reference>& courses = tour->courses;
    // Unknown is the largest 64-bit value, so the first redo fails the range test and searches the
    // list. Later ones use the stored index as long as the course still sits there.
    if (position < courses.size() && courses[size_t(position)].target() == course) {
        courses.erase(courses.begin() + long(position));
    } else {
        for (size_t i = 0; i < courses.size(); ++i) {
            if (courses[i].target() == course) {
                courses.erase(courses.begin() + long(i));
                position = i;
                break;
            }
        }
    }
    course->setRemoved(true);
    return true;
}

bool CommandCourseARAddOrRemove<1>::undo() {
    std::vector<Reference>& courses = tour->courses;
    // The list may have become shorter since, so the index is clamped to the end: 5 in a list of
    // three becomes 3 and appends.
    if (position >= courses.size()) {
        position = courses.size();
    }
    Reference entry;
    entry.set(course);
    courses.insert(courses.begin() + long(position), entry);
    course->setRemoved(false);
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
