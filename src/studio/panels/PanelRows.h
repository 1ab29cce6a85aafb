#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
struct LocaleString;

// The shared rows of the property panels. Each draws into the current window, once per frame, and answers
// whether the user changed something this frame. Labels are label keys (see TranslatedLabel). Main thread only.

// "ID", "UUID" with a copy button, "Name" (greyed for an immutable object) and, for an immutable object, an
// "Immutable" row.
bool RenderIdentityPanel(Identifiable* object, bool showName);
void RenderValueRow(const char* label, const char* value);
void RenderWarningBanner(const char* text);
// One text field per locale the current LocaleConfig offers; bit i of the result for locale i edited.
uint32_t RenderLocaleStringEditor(LocaleString& text, int lines);
// A read-only, copyable position, 3D or (x, -z) in 2D; one mode button switches every coordinate row.
void RenderCoordinateText(const double position[3]);
bool& CoordinateTextIn2D();
bool DragVector3Field(const char* label, double value[3]);
bool ColorEditField(const char* label, float rgb[3]);
bool ColorEditFieldRGBA(const char* label, float rgba[4]);

// The eight axis conventions of point clouds and street views; -1 is none.
const char* const* AxisConventionNames();
constexpr int kAxisConventionCount = 8;
bool RenderAxisConventionCombo(const char* label, int* index, const char* noneText);

} // namespace Tulm::Studio::IntegrationUI
