#pragma once

#include "studio/windows/DataTableContextBase.h"
#include "studio/windows/DataTableFilter.h"

#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// The data table of item class T (POIItem or GraphNodeItem): a filter section, then every live object of the
// class that passes the filter, one row each, sortable by several columns, with cells that edit the object in
// place (no undo) and rows that show and drive the selection. Rows are rebuilt only when the filter or the
// project's revisions of stages, layers and T move, and re-sorted only when they were rebuilt or the sort
// changed. Rows outside the view are skipped with a list clipper (rows are of one height).
template <typename T> class DataTableContext : public DataTableContextBase {
public:
    void render(Project* project) override;
    void reset() override;

    DataTableFilter<T> filter;
    DataTableState state;
    std::vector<T*> rows;
    uint32_t structureHash = 0;
    uint32_t changeRevision = 0;
    uint32_t selectionHash = 0;
    bool dirty = true;
    // Off draws every row every frame.
    bool clipRows = true;

private:
    void navigate(Project& project);
    void renderTable(Project& project, bool rebuilt);
};

// The revisions' combination that decides a rebuild (structure of stages, of layers, of the class).
uint32_t DataTableStructureHash(uint32_t stages, uint32_t layers, uint32_t items);

// Enters the POI and graph-node contexts in the registry, under their classes.
void RegisterDataTables();

} // namespace Tulm::Studio::IntegrationUI
