#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/document/DocumentMath.h"

#include <memory>
#include <vector>

namespace Tulm::Plan {
class Object;
} // namespace Tulm::Plan

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Selection;

// One matrix applied to the plan objects of the selected plannable items, each about a pivot fixed when the
// command is made: the rotate panel's drag and the flips. Undo applies the inverse. The entry list lives outside
// the slot. Main thread only.
class CommandPlanObjectTransformMultiple : public CommandBase {
public:
    enum PivotMode : int {
        IndividualCentroid = 0, // each object's own position
        GroupCentroid = 1,      // the mean of the positions
        GroupBoundsCenter = 2,  // the centre of the box around all bounds
    };
    static constexpr const char* kPivotLabels[3] = {"Individual - Centroid", "Group - Centroid",
                                                    "Group - Center of Bounding Box"};

    struct Entry {
        Tulm::Plan::Object* object = nullptr;
        double3 pivot{0.0};
    };

    // Takes the selection as it is now; later changes of it do not reach the command.
    CommandPlanObjectTransformMultiple(const Selection& selection, const mat4& matrix, int pivotMode);
    CommandPlanObjectTransformMultiple(const std::vector<Identifiable*>& objects, const mat4& matrix, int pivotMode);
    ~CommandPlanObjectTransformMultiple() override;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    // Only a newer transform of the same entries: its matrix is applied after this one's.
    bool merge(CommandBase* other) override;
    bool isMergeable() const override { return true; }

    // Applies a further matrix about the stored pivots and adds it to `matrix`, for an edit still going on.
    void applyMore(const mat4& further);

    const std::vector<Entry>& entries() const { return *list; }

    mat4 matrix;
    int pivotMode;
    bool sameClass = true;

private:
    void applyMatrix(const mat4& m) const;

    std::unique_ptr<std::vector<Entry>> list;
};

} // namespace Tulm::Studio::IntegrationUI
