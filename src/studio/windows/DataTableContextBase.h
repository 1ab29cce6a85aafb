#pragma once

#include "studio/document/Registerable.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class Project;

// The table window's spreadsheet of one item class: one context per class, registered under the class and alive
// for the whole run. Main thread only, inside a UI frame.
class DataTableContextBase : public Registerable<DataTableContextBase> {
public:
    virtual ~DataTableContextBase() = default;
    // The filter section and the table for the project; nothing for null.
    virtual void render(Project* project) = 0;
    // Back to the state of program start, for another project.
    virtual void reset() = 0;
};

// What the drawing steps of a table share within a frame.
struct DataTableState {
    enum Flags : int32_t {
        SummaryMask = 0x3, // 1 none selected (or no rows), 2 all selected, 0 some
        SelectAllRequest = 0x10,
        DeselectAllRequest = 0x20,
        ScrollRequest = 0x40,
        RequestMask = 0x70,
    };
    // The secondary columns are hidden while set.
    bool comprehensive = true;
    float rowHeight = 0.0f;
    int32_t flags = 0;
    float lastSelectedRectMin[2] = {0.0f, 0.0f};
    float lastSelectedRectMax[2] = {0.0f, 0.0f};
};

// One entry of a sort key: a column and 1 ascending or 2 descending.
struct DataTableSortKey {
    int column = 0;
    int direction = 1;
};

} // namespace Tulm::Studio::IntegrationUI
