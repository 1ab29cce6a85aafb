// The single-line editors of the plain field kinds: each writes straight into the value's storage.
#include "studio/schema/DocumentableFormatScalar.h"

#include "Tulm/UI/Widgets.h"
#include "studio/schema/DocumentableValue.h"
#include "studio/schema/detail/FormText.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Value change per pixel of mouse drag in the ImGui drag widgets.
constexpr float kSpeed = 1.0f;
// Affects more than display: ImGui's float drags round an edited value to the precision of their
// format, here three decimals.
constexpr const char* kFormat = "%.3f";

} // namespace

// Like the editors below, returns true only in a frame where the user changed the value. A null
// value or one of another kind draws nothing and returns false. ImGui also derives the widget's ID
// from the label, so fields with equal labels need separate ID scopes around them.
bool DocumentableFormatBool::renderEditable(DocumentableValue* value) const {
    return value && value->is<bool>() && ImGui::Checkbox(detail::formText(label), value->get<bool>());
}

bool DocumentableFormatInt::renderEditable(DocumentableValue* value) const {
    // The kind test must stay ahead of get, which does not check what the storage holds. Equal
    // bounds of 0 and 0 mean no limits to ImGui, not a range of zero.
    return value && value->is<int>() &&
           ImGui::DragInt(detail::formText(label), value->get<int>(), kSpeed, 0, 0, "%d", 0);
}

bool DocumentableFormatFloat::renderEditable(DocumentableValue* value) const {
    return value && value->is<float>() &&
           ImGui::DragFloat(detail::formText(label), value->get<float>(), kSpeed, 0.0f, 0.0f, kFormat, 0);
}

bool DocumentableFormatFloat2::renderEditable(DocumentableValue* value) const {
    // data() points at the array's adjacent floats inside the value, so the widget edits all
    // components in place and nothing is copied back.
    return value && value->is<DocumentableFloat2>() &&
           ImGui::DragFloat2(detail::formText(label), value->get<DocumentableFloat2>()->data(), kSpeed, 0.0f, 0.0f,
                             kFormat, 0);
}

bool DocumentableFormatFloat3::renderEditable(DocumentableValue* value) const {
    return value && value->is<DocumentableFloat3>() &&
           ImGui::DragFloat3(detail::formText(label), value->get<DocumentableFloat3>()->data(), kSpeed, 0.0f, 0.0f,
                             kFormat, 0);
}

bool DocumentableFormatFloat4::renderEditable(DocumentableValue* value) const {
    return value && value->is<DocumentableFloat4>() &&
           ImGui::DragFloat4(detail::formText(label), value->get<DocumentableFloat4>()->data(), kSpeed, 0.0f, 0.0f,
                             kFormat, 0);
}

// ImGui has no DragDouble, so doubles use the project's widgets. These take the format ahead of
// the speed, unlike the float calls above; mind the order when copying a line between them.
bool DocumentableFormatDouble::renderEditable(DocumentableValue* value) const {
    return value && value->is<double>() &&
           Widgets::DragDouble(detail::formText(label), value->get<double>(), kFormat, 0, kSpeed, 0.0f, 0.0f);
}

bool DocumentableFormatDouble2::renderEditable(DocumentableValue* value) const {
    return value && value->is<DocumentableDouble2>() &&
           Widgets::DragDouble2(detail::formText(label), value->get<DocumentableDouble2>()->data(), kFormat, 0,
                                kSpeed, 0.0f, 0.0f);
}

bool DocumentableFormatDouble3::renderEditable(DocumentableValue* value) const {
    return value && value->is<DocumentableDouble3>() &&
           Widgets::DragDouble3(detail::formText(label), value->get<DocumentableDouble3>()->data(), kFormat, 0,
                                kSpeed, 0.0f, 0.0f);
}

// The widget gets the std::string object itself, not its characters. That object exists only once
// setString has built it, which the kind test ensures.
bool DocumentableFormatString::renderEditable(DocumentableValue* value) const {
    return value && value->is<std::string>() &&
           Widgets::InputText(detail::formText(label), value->get<std::string>(), 0, 0, nullptr, nullptr);
}

} // namespace Tulm::Studio::IntegrationUI
