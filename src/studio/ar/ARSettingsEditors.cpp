// The rows of the AR object settings and of the audio settings, for one record and for the records of a
// multi-selection.
#include "studio/ar/ARReferences.h"
#include "studio/ar/ARWidgets.h"
#include "studio/ar/AudioARItem.h"
#include "studio/ar/AudioConfigAR.h"
#include "studio/ar/CourseActions.h"
#include "studio/ar/ObjectConfigAR.h"
#include "studio/ar/ShapeContains.h"
#include "studio/ar/VideoARItem.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/Item.h"
#include "studio/document/Layer.h"
#include "studio/document/Stage.h"
#include "studio/widgets/ReferencePickers.h"
#include "studio/widgets/TranslatedLabel.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The combo calls below pass the lengths 3, 2 and 3 as literals, so a label added to one of these
// arrays needs its count changed in both the single and the multiple editor.
constexpr const char* kVisibilities[] = {"Around", "Navigation", "Always"};
constexpr const char* kPlayerTypes[] = {"Background", "Main"};
constexpr const char* kSpatialCurveTypes[] = {"Smoothstep", "Logarithmic", "Inverse"};

// Callers list the untranslated keys, so the match does not depend on the UI language; null
// entries are skipped.
bool listed(std::span<const char* const> labels, const char* label) {
    return std::any_of(labels.begin(), labels.end(),
                       [label](const char* entry) { return entry && std::strcmp(entry, label) == 0; });
}

// Writes `value` into the field of every target record that holds another.
template <typename Record, typename Field, typename Get>
void writeDiffering(Statable* const* objects, size_t count, Get get, Field Record::*field, Field value) {
    // An object for which get returns null is skipped. With records holding 5, 8 and 5 and a new
    // value of 8, the first and third are written and the second is left untouched.
    for (size_t i = 0; i < count; ++i) {
        Record* record = get(objects[i]);
        if (record && record->*field != value) {
            record->*field = value;
        }
    }
}

ObjectConfigAR* objectConfigOf(Statable* object) {
    return CourseAction::GetObjectConfigAR(object);
}

// A row of the audio rows, disabled when its label is listed.
class AudioRow {
public:
    // BeginDisabled is called with false as well, so the EndDisabled in the destructor always has
    // its partner.
    AudioRow(std::span<const char* const> disabled, const char* label) {
        ImGui::BeginDisabled(listed(disabled, label));
    }
    ~AudioRow() { ImGui::EndDisabled(); }
    AudioRow(const AudioRow&) = delete;
    AudioRow& operator=(const AudioRow&) = delete;
};

// The audio rows under an id of their own: a panel may show a row of the same label elsewhere (a video's
// "Looping" under "Properties"), which would otherwise be the same widget to the UI.
class AudioScope {
public:
    AudioScope() { ImGui::PushID("audio"); }
    ~AudioScope() { ImGui::PopID(); }
    AudioScope(const AudioScope&) = delete;
    AudioScope& operator=(const AudioScope&) = delete;
};

} // namespace

// Decides whether a geometry may serve as the custom range of an owner at ownerPosition. It must
// be alive, on the owner's own stage and in a layer with usage bit 0 set, and its shape must
// contain that position. Without an owner stage nothing qualifies.
bool IsCustomRangeCandidate(const Identifiable* candidate, const Stage* ownerStage, const double3& ownerPosition) {
    const auto* geometry = candidate ? dynamic_cast<const GeometryItem*>(candidate) : nullptr;
    if (!geometry || !Statable::checkAlive(geometry) || !ownerStage || geometry->getStage() != ownerStage) {
        return false;
    }
    const Layer* layer = geometry->layer();
    return layer && (layer->usage & 1) != 0 && shapeContains(*geometry, ownerPosition);
}

// Edits one record's fields in place. An owner that is null or not an item gets no Custom Range
// row.
bool ObjectConfigAR::renderEditable(Identifiable* owner) {
    bool changed = RenderNameCombo(TranslatedLabel("Visibility"), kVisibilities, 3, visibility);
    // |= evaluates its right side every time, so an edit in one row does not keep the later rows
    // from being drawn.
    changed |= ImGui::DragFloat(TranslatedLabel("Rendering Range"), &renderingRange, 1.0f, 0.0f, 0.0f, "%.3f");
    changed |= ImGui::DragFloat(TranslatedLabel("Action Range"), &actionRange, 1.0f, 0.0f, 0.0f, "%.3f");
    Item* item = owner ? owner->asItem() : nullptr;
    // The row stands on the left of ||; with changed first, an edit above would leave it undrawn
    // for that frame.
    return (item && RenderCustomRangeRow(*item, customRange)) || changed;
}

// Offers the geometries that IsCustomRangeCandidate accepts. Returns true only when the reference
// was given a target other than the one shown.
bool RenderCustomRangeRow(Item& owner, Reference& reference) {
    // What the candidates must hold, taken once for the frame's list.
    const Stage* stage = owner.getStage();
    const double3 position = owner.getPositionAccurate();
    const ReferenceFilter filter = [stage, position](const Identifiable*, const Identifiable* candidate) {
        return IsCustomRangeCandidate(candidate, stage, position);
    };
    // A removed geometry still appears as the current value, although the filter would not offer
    // it again.
    const auto* current = existingTarget(reference);
    Identifiable* chosen = nullptr;
    if (RenderReferencePickerOfType(typeid(GeometryItem),
                                    MakeIconLabel("Custom Range", "combo.custom.range", nullptr, -1), current, &chosen,
                                    filter, "-", true) &&
        chosen != current) {
        reference.set(chosen);
        return true;
    }
    return false;
}

// Edits the records of several objects through one shared state. A set bit in state.mask lets a
// row show the state's value, a clear one shows it as mixed. A new value goes into the state, sets
// its bit and is written to the records that differ.
bool ObjectConfigAR::renderEditableMultiple(ObjectConfigARMultiple& state, Statable* const* objects, size_t count) {
    bool changed = false;
    int32_t choice = (state.mask & ObjectConfigARMultiple::VisibilitySet) ? state.visibility : -1;
    if (RenderMixedNameCombo(TranslatedLabel("Visibility"), kVisibilities, 3, choice)) {
        changed = true;
        // A negative choice only drops the bit; the records keep their own values.
        if (choice < 0) {
            state.mask &= ~ObjectConfigARMultiple::VisibilitySet;
        } else {
            state.visibility = choice;
            state.mask |= ObjectConfigARMultiple::VisibilitySet;
            writeDiffering(objects, count, objectConfigOf, &ObjectConfigAR::visibility, choice);
        }
    }
    if (RenderMixedDragFloat(TranslatedLabel("Rendering Range"), state.renderingRange, 0.1f, 0.0f, 0.0f, "%.4f",
                             !(state.mask & ObjectConfigARMultiple::RenderingRangeSet))) {
        changed = true;
        state.mask |= ObjectConfigARMultiple::RenderingRangeSet;
        writeDiffering(objects, count, objectConfigOf, &ObjectConfigAR::renderingRange, state.renderingRange);
    }
    if (RenderMixedDragFloat(TranslatedLabel("Action Range"), state.actionRange, 0.1f, 0.0f, 0.0f, "%.4f",
                             !(state.mask & ObjectConfigARMultiple::ActionRangeSet))) {
        changed = true;
        state.mask |= ObjectConfigARMultiple::ActionRangeSet;
        writeDiffering(objects, count, objectConfigOf, &ObjectConfigAR::actionRange, state.actionRange);
    }
    return changed;
}

// The lookup that writeDiffering uses for the audio fields; a null object or one of another class
// gives null.
AudioConfigAR* GetAudioConfigAR(Statable* object) {
    if (auto* video = dynamic_cast<VideoARItem*>(object)) {
        return &video->audioConfig;
    }
    if (auto* audio = dynamic_cast<AudioARItem*>(object)) {
        return &audio->audioConfig;
    }
    return nullptr;
}

// A key in disabled greys its row out but leaves it visible. Each row has a block of its own, so
// the AudioRow destructor ends the disabled state before the next row starts.
bool AudioConfigAR::renderEditable(std::span<const char* const> disabled) {
    AudioScope scope;
    bool edited = false;
    {
        AudioRow row(disabled, "Volume");
        edited |= ImGui::DragFloat(TranslatedText("Volume"), &volume, 0.01f, 0.0f, 1.0f, "%.3f");
    }
    {
        AudioRow row(disabled, "Fade In");
        edited |= ImGui::DragFloat(TranslatedText("Fade In"), &fadeIn, 0.01f, 0.0f, 8.0f, "%.3f");
    }
    {
        AudioRow row(disabled, "Fade Out");
        edited |= ImGui::DragFloat(TranslatedText("Fade Out"), &fadeOut, 0.01f, 0.0f, 8.0f, "%.3f");
    }
    {
        AudioRow row(disabled, "Spatial");
        edited |= ImGui::Checkbox(TranslatedText("Spatial"), &isSpatial);
    }
    {
        AudioRow row(disabled, "Looping");
        edited |= ImGui::Checkbox(TranslatedText("Looping"), &isLoop);
    }
    {
        AudioRow row(disabled, "Player Type");
        edited |= RenderNameCombo(TranslatedText("Player Type"), kPlayerTypes, 2, playerType);
    }
    {
        AudioRow row(disabled, "Spatial Curve Type");
        edited |= RenderNameCombo(TranslatedText("Spatial Curve Type"), kSpatialCurveTypes, 3, spatialCurveType);
    }
    // The member flag is raised here but not lowered, while the return value speaks for this call
    // alone.
    if (edited) {
        changed = true;
    }
    return edited;
}

// The widgets edit state.value in place, and set then hands the result to the records of the
// selected objects.
bool AudioConfigAR::renderEditableMultiple(AudioConfigARMultiple& state, Statable* const* objects, size_t count,
                                           std::span<const char* const> disabled) {
    AudioScope scope;
    using Bits = AudioConfigARMultiple::Bits;
    AudioConfigAR& value = state.value;
    bool changed = false;
    // The auto parameters let one lambda serve the float, bool and int32_t members. When Volume is
    // dragged to 0.5, VolumeSet enters the mask and every record with another volume gets 0.5.
    auto set = [&](uint32_t bit, auto field, auto written) {
        changed = true;
        state.mask |= bit;
        writeDiffering(objects, count, GetAudioConfigAR, field, written);
    };
    {
        AudioRow row(disabled, "Volume");
        if (RenderMixedDragFloat(TranslatedText("Volume"), value.volume, 0.01f, 0.0f, 1.0f, "%.2f",
                                 !(state.mask & Bits::VolumeSet))) {
            set(Bits::VolumeSet, &AudioConfigAR::volume, value.volume);
        }
    }
    {
        AudioRow row(disabled, "Fade In");
        if (ImGui::DragFloat(TranslatedText("Fade In"), &value.fadeIn, 0.01f, 0.0f, 8.0f, "%.3f")) {
            set(Bits::FadeInSet, &AudioConfigAR::fadeIn, value.fadeIn);
        }
    }
    {
        AudioRow row(disabled, "Fade Out");
        if (ImGui::DragFloat(TranslatedText("Fade Out"), &value.fadeOut, 0.01f, 0.0f, 8.0f, "%.3f")) {
            set(Bits::FadeOutSet, &AudioConfigAR::fadeOut, value.fadeOut);
        }
    }
    {
        AudioRow row(disabled, "Spatial");
        if (ImGui::Checkbox(TranslatedText("Spatial"), &value.isSpatial)) {
            set(Bits::SpatialSet, &AudioConfigAR::isSpatial, value.isSpatial);
        }
    }
    {
        AudioRow row(disabled, "Looping");
        if (ImGui::Checkbox(TranslatedText("Looping"), &value.isLoop)) {
            set(Bits::LoopSet, &AudioConfigAR::isLoop, value.isLoop);
        }
    }
    // Shared by the two named choices. The widget works on a local copy because -1 means mixed and
    // must not reach value; only a choice of 0 or more is stored there and passed to set.
    auto combo = [&](const char* key, const char* const* names, int n, uint32_t bit, int32_t AudioConfigAR::*field) {
        AudioRow row(disabled, key);
        int32_t choice = (state.mask & bit) ? value.*field : -1;
        if (!RenderMixedNameCombo(TranslatedLabel(key), names, n, choice)) {
            return;
        }
        changed = true;
        if (choice < 0) {
            state.mask &= ~bit;
            return;
        }
        value.*field = choice;
        set(bit, field, choice);
    };
    combo("Player Type", kPlayerTypes, 2, Bits::PlayerTypeSet, &AudioConfigAR::playerType);
    combo("Spatial Curve Type", kSpatialCurveTypes, 3, Bits::SpatialCurveTypeSet, &AudioConfigAR::spatialCurveType);
    return changed;
}

} // namespace Tulm::Studio::IntegrationUI
