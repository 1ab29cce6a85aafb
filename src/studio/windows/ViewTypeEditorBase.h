#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Project;

// A floating editor of every live object of one document class in the current project: a filtered list with add
// and delete buttons beside the chosen object's property panel. The list is rebuilt only when the project or the
// class's structure in the project's type index changes. Main thread only.
class ViewTypeEditorBase {
public:
    using Compare = std::function<bool(const Identifiable*, const Identifiable*)>;
    using Accept = std::function<bool(const Identifiable*, void*)>;
    using Add = std::function<void(void*)>;
    using Remove = std::function<void(Identifiable*, void*)>;

    explicit ViewTypeEditorBase(const std::type_info& type);
    virtual ~ViewTypeEditorBase();
    ViewTypeEditorBase(const ViewTypeEditorBase&) = delete;
    ViewTypeEditorBase& operator=(const ViewTypeEditorBase&) = delete;

    // Once per frame; nothing while closed.
    void render(const char* key);
    void renderPanels(Identifiable* const* list, size_t count);
    // The window label, stable for the editor's lifetime.
    std::string windowLabel() const;

    std::string title;
    Project* project = nullptr;
    Identifiable* current = nullptr;
    std::vector<Identifiable*> objects;
    std::vector<Identifiable*> visible;
    Compare compare;
    Accept accept;
    void* acceptData = nullptr;
    Add add;
    void* addData = nullptr;
    Remove remove;
    void* removeData = nullptr;
    const std::type_info* type;
    bool showList = true;
    bool showPanel = true;
    bool allowAdd = true;
    bool allowRemove = true;
    bool showFilter = true;
    ImGuiTextFilter filter;
    int32_t revision = 0;
    bool rebuild = true;
    bool refilter = true;
    bool open = false;
    // Where each listed row was drawn in the last frame, in list order.
    std::vector<std::pair<ImVec2, ImVec2>> rowRects;

private:
    void refresh();
};

} // namespace Tulm::Studio::IntegrationUI
