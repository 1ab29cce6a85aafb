#pragma once

#include "studio/commands/CommandBase.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class CourseAR;
class TourAR;

// "Course - Remove": a course leaves its tour's course list and is marked removed; undo puts it back at the place
// it had. Only the removing form (1) exists. Main thread only.
template <int Facing> class CommandCourseARAddOrRemove;

template <> class CommandCourseARAddOrRemove<1> : public CommandBase {
public:
    static constexpr uint64_t Unknown = ~uint64_t(0);

    CommandCourseARAddOrRemove(TourAR* tour, CourseAR* course) : tour(tour), course(course) {}

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    TourAR* tour = nullptr;
    CourseAR* course = nullptr;
    // The course's place in the tour's list, found by the first redo.
    uint64_t position = Unknown;
};

} // namespace Tulm::Studio::IntegrationUI
