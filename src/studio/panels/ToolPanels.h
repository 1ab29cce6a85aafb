#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class AnnotationItem;
class Project;
class ShapeTemplates;
class Stage;
struct MeasureHelperSettings;

// The tool settings panels of the "Editable" window: what the drawing, stamping, graph and labeling tools are set
// up with, and the measure helper's preferences. Each draws into the current window once per frame. Main thread
// only.

// Fills the inspector's tool panel hooks with the panels below.
void InstallToolPanels();

void RenderMeasureHelperPreferences(MeasureHelperSettings& settings);
// The drawing tools' panels (tools 1 to 5) open with a line saying what the tool's clicks do.
// Tools 1 to 3: "Shape As Lines"; Tab flips it once per press.
void RenderDrawShapePanel(int32_t tool);
// Tool 4: template, scaling, margin and padding; Tab chooses the next template.
void RenderStampShapePanel(ShapeTemplates& templates);
// Tool 7: the current stage's POI-linkable layer.
void RenderStampPOIPanel(Stage* stage);
// Tool 5: the current stage's graph-linkable layer.
void RenderDrawGraphPanel(Stage* stage);
// Tool 8: the project's label templates and the current one's editor.
void RenderLabelingPanel(Project& project);
void RenderLabelingTemplateRow(Project& project, AnnotationItem& templateItem);
void RenderLabelingTemplateEditor(Project& project, AnnotationItem& templateItem);

} // namespace Tulm::Studio::IntegrationUI
