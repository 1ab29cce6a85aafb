#pragma once

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Project;
class Statable;

// The frame every property panel draws in: while it lives, an object marked uneditable shows greyed and takes no
// edits. Main thread only, inside a UI frame.
class PanelEditScope {
public:
    explicit PanelEditScope(const Statable* object);
    ~PanelEditScope();
    PanelEditScope(const PanelEditScope&) = delete;
    PanelEditScope& operator=(const PanelEditScope&) = delete;

private:
    bool disabled;
};

// The first section of a panel: the class's header over the identity rows.
void RenderIdentitySection(const char* className, Identifiable* object);
// The single panels of the object's appendices, in their order.
void RenderAppendixPanels(Identifiable* object);
// The multiple panels of the appendices of a multiple panel's first object.
void RenderAppendixPanelsMultiple(Identifiable* first, Project* project, bool flag);

} // namespace Tulm::Studio::IntegrationUI
