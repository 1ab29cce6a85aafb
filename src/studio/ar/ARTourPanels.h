#pragma once

#include "studio/panels/EditableBase.h"

namespace Tulm::Studio::IntegrationUI {

class CourseAR;
class TourAR;

// The property panels of a tour (a Tour layer's appendix) and of its courses. Edits are written in place and are
// not undoable; where a pending bit is named, the edit sets it. Main thread only, inside a UI frame.

// The tour's start stage (another, non-tour stage of the same group), its preview picture and the geometry that
// holds its start.
class EditableTourAR : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;
    TourAR* shown = nullptr;
};

// The course's identity, its next range, colour and indicators, the models linked to it (each selects its model;
// the cross unlinks it) and its appendices.
class EditableCourseAR : public EditableBase {
public:
    static constexpr uint32_t NextRangeChanged = 0x40;
    static constexpr uint32_t ColorChanged = 0x80;
    static constexpr uint32_t IndicatorsChanged = 0x100;

    void render(TypeBase* object, bool flag) override;
    CourseAR* shown = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
