/*
 * Runs searchable combos over project objects and over coordinate systems, both through
 * renderFinderFrame. Between frames the state lives in a finder looked up by the label's ImGui id,
 * unless the caller hands in its own. On an open frame the caller's settings are copied in first,
 * then the list is refreshed, the keyboard handled and the rows drawn. The first closed frame
 * afterwards resets the finder. The asset and stage variants wrap RenderFinder and convert the
 * picked object back to its own type.
 */
#include "studio/widgets/RenderFinder.h"

#include "studio/core/GlobalContext.h"
#include "studio/widgets/ObjectLabel.h"
#include "studio/document/Asset.h"
#include "studio/document/Identifiable.h"
#include "studio/document/ScratchText.h"
#include "studio/document/Stage.h"

#include "Tulm/Coord/CRS.h"
#include "Tulm/UI/Widgets.h"

#include <imgui_internal.h>
#include <tsl/robin_map.h>

#include <cfloat>
#include <cstdio>
#include <memory>

namespace Tulm::Studio::IntegrationUI {

using Tulm::Coord::CRS;
using Tulm::Widgets::FilterState;

namespace Impl {

namespace {

using Instances = tsl::robin_map<ImGuiID, std::unique_ptr<FinderContextBase>>;

Instances& instances() {
    static Instances map = [] {
        // With 16 buckets and a load limit of one half, eight finders fit before the map has to
        // grow. Growing moves the unique_ptrs but not the finders, so pointers handed out by
        // instance() stay valid.
        Instances made(16);
        made.max_load_factor(0.5f);
        return made;
    }();
    return map;
}

} // namespace

// Called once the combo has closed; the state pointer was taken from the open combo and must not
// be kept past it.
template <typename T> void FinderContextRenderUI<T>::reset() {
    FinderContext<T>::reset();
    comboState = nullptr;
}

template <typename T> FinderContextRenderUI<T>* FinderContextRenderUI<T>::instance(ImGuiID id) {
    Instances& map = instances();
    auto it = map.find(id);
    if (it == map.end()) {
        it = map.emplace(id, std::make_unique<FinderContextRenderUI<T>>()).first;
    }
    // The map holds finders of both kinds under their base class, and the cast tells them apart.
    // An id already taken by the other kind gives null, and renderFinderFrame then draws no list.
    return dynamic_cast<FinderContextRenderUI<T>*>(it->second.get());
}

template class FinderContextRenderUI<Identifiable>;
template class FinderContextRenderUI<const CRS>;

} // namespace Impl

namespace {

Project* currentProject() {
    return GlobalContext::Instance()->project;
}

template <typename T> const char* entryText(FinderContext<T>& finder, T* entry) {
    char* text = ScratchText::next();
    const char* name = entry ? finder.label(entry) : finder.noneText;
    std::snprintf(text, ScratchText::Capacity, "%s %s", name, finder.isBroken(entry) ? kBrokenMark : "");
    return text;
}

template <typename T> void drawClosedPreview(FinderContext<T>& finder, T* current) {
    const ImGuiStyle& style = ImGui::GetStyle();
    if (current) {
        // Removed is tested first, so an object that is both removed and broken shows as removed.
        const ImVec4 color = finder.isRemoved(current)  ? kRemovedColor
                             : finder.isBroken(current) ? kBrokenColor
                                                        : style.Colors[ImGuiCol_Text];
        DrawComboPreview(entryText(finder, current), color);
    } else {
        DrawComboPreview(finder.noneText,
                         style.Colors[finder.isNoneEntry(nullptr) ? ImGuiCol_TextDisabled : ImGuiCol_Text]);
    }
}

// The list of an open finder; true when an entry was clicked (it goes to `choice`).
template <typename T> bool drawList(FinderContext<T>& finder, int navStep, T** choice) {
    bool clicked = false;
    const bool appearing = ImGui::IsWindowAppearing();
    // True when the highlighted row may be out of view: after a key step, on the popup's first
    // frame or with a rebuilt list. On other frames the user's own scrolling is left alone.
    const bool scrollToHighlight = navStep != 0 || appearing || finder.listRebuilt;
    const int count = static_cast<int>(finder.list.size());
    ImGuiListClipper clipper;
    clipper.Begin(count);
    if (scrollToHighlight && finder.index >= 0 && finder.index < count) {
        // The clipper submits only the rows in view. Without this, a highlighted row far down, say
        // row 500, would be skipped and SetScrollHereY never reached for it.
        clipper.ForceDisplayRangeByIndices(finder.index, finder.index + 1);
    }
    const ImVec4 disabled = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            T* entry = finder.list[static_cast<size_t>(i)];
            if (i > 0 && finder.separatorBetween(finder.list[static_cast<size_t>(i - 1)], entry)) {
                Tulm::Widgets::SeparatorBar(ImVec4(1, 1, 1, 0.2f), 1.0f);
            }
            ImGui::PushID(static_cast<const void*>(entry));
            const bool none = finder.isNoneEntry(entry);
            const bool broken = finder.isBroken(entry);
            if (none || broken) {
                ImGui::PushStyleColor(ImGuiCol_Text, none ? disabled : kBrokenColor);
            }
            if (Tulm::Widgets::SelectableFrame(entryText(finder, entry), i == finder.index)) {
                *choice = entry;
                clicked = true;
            }
            if (none || broken) {
                ImGui::PopStyleColor();
            }
            if (i == finder.index && scrollToHighlight) {
                ImGui::SetScrollHereY(0.5f);
            }
            ImGui::PopID();
        }
    }
    return clicked;
}

// One frame of a finder of either kind. `configure` copies the caller's settings into the open finder.
template <typename T, typename Configure>
bool renderFinderFrame(const char* label, FinderContext<T>* given, T* current, T** out, std::string* outText,
                       const char* noneText, Configure&& configure) {
    const ImGuiID id = ImGui::GetID(label);
    FilterState* state = Tulm::Widgets::FilterCombo(label, nullptr);
    FinderContext<T>* finder = given ? given : Impl::FinderContextRenderUI<T>::instance(id);
    if (!finder) {
        // A non-null state means the combo is open, so it has to be ended even though nothing was
        // drawn in it.
        if (state) {
            Tulm::Widgets::EndFilterCombo();
        }
        return false;
    }
    finder->current = current;
    finder->noneText = noneText ? noneText : "-";
    if (!state) {
        drawClosedPreview(*finder, current);
        // `open` still holds the previous frame's answer, so the reset happens once, on the first
        // closed frame. A choice does not reset the finder itself; that waits until the combo is
        // seen closed.
        if (finder->open) {
            finder->open = false;
            finder->reset();
        }
        return false;
    }
    finder->open = true;
    if (auto* ui = dynamic_cast<Impl::FinderContextRenderUI<T>*>(finder)) {
        ui->comboState = state;
    }
    // Has to come before refresh and rebuild, so that they work with this frame's filter and
    // candidates.
    configure(*finder);

    bool chosen = false;
    T* choice = nullptr;
    Project* project = currentProject();
    if (state->status == FilterState::OPENED) {
        // The finder points at the combo's own text instead of copying it, so later typing shows
        // through without setting this again.
        finder->filterText = &state->filter;
        if (current) {
            finder->highlighted = current;
        }
        finder->refresh(project);
        state->hint = current ? finder->label(current) : finder->noneText;
    } else {
        finder->refresh(project);
    }
    if (state->status == FilterState::ACCEPTED) {
        // Enter on nothing highlighted chooses "none" only where none is offered.
        choice = finder->highlighted;
        chosen = choice != nullptr || finder->isNoneEntry(nullptr);
    } else if (state->status == FilterState::EDITED) {
        finder->rebuild();
        // With the text cleared, the highlight goes back to the current value, as on opening.
        if (state->filter.empty() && current) {
            finder->highlighted = current;
        }
    }
    const int step = state->navDir;
    // The flag is true for a step of at most one entry either way and false for a longer jump: 1
    // passes true, 10 passes false.
    finder->move(step, step >= -1 && step <= 1);
    // Only after a step: mirroring every frame would overwrite each character the user types. The active field
    // keeps its own copy of the text, so it lets go and takes the new text when it is focused again.
    if (finder->mirrorLabel && step != 0) {
        state->filter = finder->highlighted ? finder->label(finder->highlighted) : "";
        ImGui::ClearActiveID();
    }
    // An accepted entry has already settled the choice, so the list is skipped for that frame.
    // Otherwise a click on a row decides, and the popup is closed here.
    if (!chosen) {
        chosen = drawList(*finder, step, &choice);
        if (chosen) {
            ImGui::CloseCurrentPopup();
        }
    }
    if (chosen) {
        *out = choice;
        // After a key step with mirrorLabel set, this text is the highlighted entry's label and
        // not what the user typed.
        if (outText) {
            *outText = state->filter;
        }
    }
    Tulm::Widgets::EndFilterCombo();
    return chosen;
}

} // namespace

bool RenderFinder(const std::type_info& type, const char* label, Identifiable* const* candidates, size_t count,
                  const Identifiable* current, Identifiable** out, std::string* outText, const ReferenceFilter& filter,
                  const char* noneText, bool allowNone, FinderContext<Identifiable>* finder) {
    return renderFinderFrame<Identifiable>(label, finder, const_cast<Identifiable*>(current), out, outText, noneText,
                                           [&](FinderContext<Identifiable>& open) {
                                               open.filter = filter;
                                               open.candidateClass = &type;
                                               open.array = candidates;
                                               open.arrayCount = static_cast<int64_t>(count);
                                               open.allowNone = allowNone;
                                           });
}

bool RenderAssetFinder(const char* label, const Asset* current, Asset** out, const ReferenceFilter& filter,
                       const char* noneText, bool allowNone) {
    Identifiable* picked = nullptr;
    // Computed from the same label and id stack as in renderFinderFrame, so instance() below
    // returns the finder that RenderFinder has just used.
    const ImGuiID id = ImGui::GetID(label);
    bool chosen =
        RenderFinder(typeid(Asset), label, nullptr, 0, current, &picked, nullptr, filter, noneText, allowNone);
    Impl::FinderContextRenderUI<Identifiable>* finder = Impl::FinderContextRenderUI<Identifiable>::instance(id);
    // Drops are taken only on closed frames. RenderFinder has already drawn the closed preview by
    // then, so the hovering asset's name is a second preview in the same frame.
    if (!chosen && finder && !finder->open) {
        bool dropped = false;
        if (Asset* hovering = AcceptAssetDrop(current, filter, &dropped)) {
            DrawComboPreview(hovering->displayName(), ImGui::GetStyle().Colors[ImGuiCol_ButtonActive], true);
            if (dropped) {
                picked = hovering;
                chosen = true;
            }
        }
    }
    if (chosen) {
        *out = picked ? picked->asAsset() : nullptr;
    }
    return chosen;
}

bool RenderCRSFinder(const char* label, const CRS* current, const CRS** out, const CRSFilter& filter,
                     const char* noneText, bool allowNone) {
    if (!label) {
        // A width of -FLT_MIN stretches the item to the right edge of the content region. The
        // label is then made non-null because GetID reads it as a string.
        ImGui::SetNextItemWidth(-FLT_MIN);
        label = "";
    }
    return renderFinderFrame<const CRS>(label, nullptr, current, out, nullptr, noneText,
                                        [&](FinderContext<const CRS>& open) {
                                            open.filter = filter;
                                            open.candidateClass = &typeid(void);
                                            open.array = nullptr;
                                            open.arrayCount = 0;
                                            open.allowNone = allowNone;
                                        });
}

bool StageCombo(const char* label, const Stage* current, Stage** out, const ReferenceFilter& filter,
                const char* noneText, FinderContext<Identifiable>* finder) {
    Identifiable* picked = nullptr;
    // None is not offered for stages, as allowNone is false; `noneText` still serves as preview
    // and search hint when there is no current stage.
    const bool chosen =
        RenderFinder(typeid(Stage), label, nullptr, 0, current, &picked, nullptr, filter, noneText, false, finder);
    if (chosen) {
        *out = picked ? picked->asStage() : nullptr;
    }
    return chosen;
}

} // namespace Tulm::Studio::IntegrationUI
