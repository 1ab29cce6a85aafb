#pragma once

#include "studio/widgets/FinderContext.h"
#include "studio/widgets/ReferencePickers.h"

#include <imgui.h>

#include <cstddef>
#include <string>
#include <typeinfo>

namespace Tulm::Coord {
struct CRS;
}

namespace Tulm::Studio::IntegrationUI {

class Asset;
class Stage;

namespace Impl {

// A finder as drawn by the entry points below: one per ImGui id of a finder's label, made on the first frame the
// label is drawn and kept for the rest of the run.
template <typename T> class FinderContextRenderUI : public FinderContext<T> {
public:
    void reset() override;
    // The finder of `id`, made when absent; null when the id belongs to a finder of the other kind.
    static FinderContextRenderUI* instance(ImGuiID id);

    void* comboState = nullptr; // the open filter combo's state
};

// Instantiated for both kinds in the source file.

} // namespace Impl

using CRSFilter = FinderContext<const Coord::CRS>::Filter;

// A searchable combo over the current project's objects of `type` (or the given array). True when a choice was
// made this frame; the choice (possibly null) goes to `out` and, when `outText` is given, the typed text to it.
bool RenderFinder(const std::type_info& type, const char* label, Identifiable* const* candidates, size_t count,
                  const Identifiable* current, Identifiable** out, std::string* outText, const ReferenceFilter& filter,
                  const char* noneText, bool allowNone, FinderContext<Identifiable>* finder = nullptr);
// Over the project's assets; while closed also a drop target for "asset.deploy".
bool RenderAssetFinder(const char* label, const Asset* current, Asset** out, const ReferenceFilter& filter,
                       const char* noneText, bool allowNone);
// Over the coordinate-system catalogue, in its order, a separator where ordinary systems give way to the
// topocentric one. A null label takes the full width without a label.
bool RenderCRSFinder(const char* label, const Coord::CRS* current, const Coord::CRS** out, const CRSFilter& filter,
                     const char* noneText, bool allowNone);
bool StageCombo(const char* label, const Stage* current, Stage** out, const ReferenceFilter& filter,
                const char* noneText, FinderContext<Identifiable>* finder = nullptr);

} // namespace Tulm::Studio::IntegrationUI
