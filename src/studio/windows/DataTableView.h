#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class DataTableContextBase;
class Project;

// The table window's content: a combo of the classes that have a data table (sorted by class name) and the chosen
// class's table. Another project resets every table and the class list. Main thread only, inside a UI frame.
class DataTableView {
public:
    void setProject(Project* value);
    void resetContexts();
    void render();

    Project* project = nullptr;
    int current = -1;
    bool entriesStale = true;
    std::vector<std::pair<std::string, DataTableContextBase*>> entries;
};

// The table window's view for the current project, installed in place of the stand-in.
void RenderTableWindow();

} // namespace Tulm::Studio::IntegrationUI
