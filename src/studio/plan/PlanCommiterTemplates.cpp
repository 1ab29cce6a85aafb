// The committer's template stamp: the copies of a shape template laid out over three clicked points become
// immutable geometry items, united by a shape union when the template asks for it.
#include "studio/plan/PlanCommiterEntries.h"

#include "studio/commands/CommandManager.h"
#include "studio/commands/CommandPlanShapeVertex.h"
#include "studio/commands/CommandText.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/FeatureEditing.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/Statable.h"
#include "studio/editing/ItemAction.h"
#include "studio/editing/ShapeAction.h"
#include "studio/plan/PlanIcons.h"
#include "studio/plan/ShapeTemplates.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Plan/Shape.h"
#include "Tulm/Shape/ShapeOps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tulm::Studio::IntegrationUI::PlanCommiter {

using filament::math::double3;
namespace FeatureType = Tulm::Impl::FeatureType;

namespace {

// Null is accepted because drawTemplate passes the result of createTemplateCopy before testing it.
// The flag test skips the write when the bit is already set.
void makeImmutable(GeometryItem* item) {
    if (item && !(item->state & Statable::Immutable)) {
        item->state |= Statable::Immutable;
    }
}

// Logs the reason whether or not the caller wants it back; a null refusal just loses the text. It
// does not stop anything, so the caller has to return after it.
void refuse(std::string* refusal, const std::string& why) {
    Logger::info("PlanCommiter::drawTemplate() -> nothing stamped : {}", why);
    if (refusal) {
        *refusal = why;
    }
}

// What the fewest copies the options allow need along each edge, beside what the clicks gave.
std::string tooSmallText(const ShapeTemplate& shapeTemplate, const double3& a, const double3& b, const double3& c,
                         const Tulm::Impl::FeatureFillOptions<double>& options) {
    const ShapeTemplate::Box box = ShapeTemplate::computeBounds(shapeTemplate.feature);
    // A box whose max lies below its min counts as zero width instead of a negative one.
    const double width = box.max.x >= box.min.x ? box.max.x - box.min.x : 0.0;
    const double depth = box.max.z >= box.min.z ? box.max.z - box.min.z : 0.0;
    // n copies have n - 1 gaps between them, and the margin is added once. With extent 2, scaling
    // 1.5, margin 1, gap 0.5 and count 3 the result is 1 + 3 * 3 + 0.5 * 2 = 11. A count below 1
    // is taken as 1, and abs keeps a negative scaling from shrinking the sum.
    const auto need = [](double extent, double scaling, double margin, double gap, int32_t count) {
        const int32_t n = std::max(count, 1);
        return margin + std::abs(extent * scaling) * n + gap * (n - 1);
    };
    char text[512];
    // The first number of each pair belongs to the edge from a to b, the second to the edge from b
    // to c. A very long template name is cut off at the buffer's size, not written past it.
    std::snprintf(text, sizeof text, "%s \"%s\": %s %.2f by %.2f, %s %.2f by %.2f. %s", TranslatedText("Too small for"),
                  shapeTemplate.name.c_str(), TranslatedText("a copy needs"),
                  need(width, options.scaling[0], options.margin[0], options.gap[0], options.minCountU),
                  need(depth, options.scaling[1], options.margin[1], options.gap[1], options.minCountV),
                  TranslatedText("the area is"), length(b - a), length(c - b),
                  TranslatedText("Click the third point farther out, or lower Scaling or Margin."));
    return text;
}

} // namespace

GeometryItem* createTemplateCopy(const Tulm::Impl::Feature& feature, Layer* layer, const std::string& name) {
    return ShapeAction::createGeometryItem({layer, name, {}}, feature);
}

// Returns false without committing when the union fails or leaves neither lines nor polygons, so
// the copies remain as separate items. The operation holds pointers into the items' own features,
// so the items must outlive the Union call.
bool unionShapes(const ShapeUnionContext& context, const std::vector<GeometryItem*>& items, uint8_t plane) {
    Tulm::ShapeOps::ShapeOperation op;
    op.plane = plane;
    for (GeometryItem* item : items) {
        if (item && item->shape()) {
            op.inputs.push_back(&item->shape()->feature);
        }
    }
    Tulm::ShapeOps::Union(op);
    const bool anyKept = std::any_of(op.outputs.begin(), op.outputs.end(), [](const Tulm::Impl::Feature& f) {
        return (f.featureType & (FeatureType::Lines | FeatureType::Polygons)) != 0;
    });
    // Replacing the copies by nothing would lose the stamp in an entry that looks like a success.
    if (op.failed || !anyKept) {
        Logger::warn("PlanCommiter::unionShapes() -> nothing to replace the copies with : {} items", items.size());
        return false;
    }
    // A vector of GeometryItem pointers does not convert to a vector of Item pointers, so the
    // elements are copied over one by one.
    const std::vector<Item*> sources(items.begin(), items.end());
    return ShapeAction::commitResults(context, sources, op.outputs, "Shape - Union", PlanIcon::ShapeUnion);
}

// The first two clicks append corners to the preview; the third one lays out the template from
// both corners and the pointer. A refused third click returns before the preview is touched, so it
// can be repeated.
void drawTemplate(Record& record, Tulm::Plan::Shape* preview, const double3& pointer,
                  const ShapeTemplate* shapeTemplate, Tulm::Impl::FeatureFillOptions<double>& options,
                  std::string* refusal) {
    // This runs before the early returns, so a stale message goes as soon as fewer than two
    // corners exist. With two corners it stays until a stamp succeeds or another refusal replaces
    // it.
    if (refusal && (!preview || preview->vertexCount() < 2)) {
        refusal->clear();
    }
    if (!preview || !record.dragEnded()) {
        return;
    }
    const int n = preview->vertexCount();
    // The distance is squared, so the limit is 0.0001 units. A click 0.00005 away gives 2.5e-9 and
    // is dropped, which keeps a repeated click from adding a corner or triggering the stamp.
    if (n > 0 && dot(pointer - preview->vertex(n - 1), pointer - preview->vertex(n - 1)) < 1e-8) {
        return;
    }
    if (n != 2) {
        // Index n is one past the last vertex, so the pointer is appended. The vertex is already
        // in the preview when the command is pushed.
        const Tulm::Impl::FeatureEditing::VertexLocator at =
            Tulm::Impl::FeatureEditing::insertVertices(preview->feature, n, &pointer, 1);
        if (at.valid()) {
            preview->flags |= Tulm::Plan::Object::CHANGED;
            record.commands->push<CommandPlanShapeVertexAdd>(preview, at);
        }
        return;
    }
    // Without a template there is nothing to lay out: the corners stay for another one.
    if (!shapeTemplate) {
        refuse(refusal, TranslatedText("No template is chosen: choose one under Template, then click the third point "
                                       "again."));
        return;
    }
    if (!Layer::Accepts(record.layer, ItemType::Geometry)) {
        refuse(refusal, TranslatedText("The current layer takes no shapes: choose a layer that does, then click the "
                                       "third point again."));
        return;
    }
    std::vector<Tulm::Impl::Feature>& copies = record.delegator->stampPreview;
    // The copies are written straight into the delegator's stampPreview, and options keeps
    // pointing there after the return.
    options.output = &copies;
    Tulm::Impl::computeFeatureFill(shapeTemplate->feature, preview->vertex(0), preview->vertex(1), pointer, &options);
    // belowMinimum refuses the stamp even when some copies were produced.
    if (copies.empty() || options.belowMinimum) {
        refuse(refusal, tooSmallText(*shapeTemplate, preview->vertex(0), preview->vertex(1), pointer, options));
        return;
    }
    if (refusal) {
        refusal->clear();
    }
    const std::string name = "$." + shapeTemplate->name;
    // The group lives until the function returns, so it spans the creation of the copies, the mode
    // change and the union.
    CommandGroup group(*record.commands, commandText("Shape - Confirm"), PlanIcon::ShapeConfirm);
    std::vector<GeometryItem*> items;
    for (const Tulm::Impl::Feature& copy : copies) {
        GeometryItem* item = createTemplateCopy(copy, record.layer, name);
        makeImmutable(item);
        if (item) {
            items.push_back(item);
        }
    }
    changeMode(preview, record.delegator->context->interactionMode);
    if (shapeTemplate->conjunction) {
        unionShapes({record.layer, name, makeImmutable}, items, 0);
    }
}

} // namespace Tulm::Studio::IntegrationUI::PlanCommiter
