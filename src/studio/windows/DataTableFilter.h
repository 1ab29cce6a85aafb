#pragma once

#include <tsl/robin_set.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class GraphNodeItem;
class POIItem;
class Stage;
struct POICategory;

// The user's row criteria of a data table; empty when every member has its default.
template <typename T> class DataTableFilter;

template <> class DataTableFilter<POIItem> {
public:
    DataTableFilter();
    // The "Filter" section's widgets; `dirty` is set whenever a criterion changes.
    void render(bool& dirty);
    bool matches(const POIItem& poi) const;
    bool empty() const;
    void reset();

    std::string displayText;
    Stage* stage = nullptr;
    // What was typed; `categoryCodes` holds the codes its search found. A text that finds nothing leaves the set
    // empty, and an empty set lets every POI pass.
    std::string categoryText;
    tsl::robin_set<int32_t> categoryCodes;
    int32_t visibility = -1;
    bool warningsOnly = false;

private:
    std::vector<POICategory*> found;
};

template <> class DataTableFilter<GraphNodeItem> {
public:
    void render(bool& dirty);
    bool matches(const GraphNodeItem& node) const;
    bool empty() const;
    void reset();

    std::string nameText;
    Stage* stage = nullptr;
    int32_t transitType = -1;
    bool warningsOnly = false;
};

} // namespace Tulm::Studio::IntegrationUI
