#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

struct POICategory;

// The searchable category list of the POI panels: a search field, then the search results, or with an empty
// search the "Bookmark" and "Recent" lists. A row click picks the category (and stamps it recent); the row's
// button toggles its bookmark. One state serves every POI panel for the whole run, so the search text and the
// list copies carry over from panel to panel. Main thread only, inside a UI frame.
class POICategorySelector {
public:
    static POICategorySelector& instance();

    // Draws the selector filling the rest of the panel; a picked category's code is written to `code`.
    void render(int32_t* code);

    std::string search;
    std::vector<POICategory*> bookmarks;
    std::vector<POICategory*> recents;
    std::vector<POICategory*> results;

private:
    void renderRow(POICategory* record, int32_t* code);
};

} // namespace Tulm::Studio::IntegrationUI
