#pragma once

#include "studio/editing/ShapeOperationContext.h"

#include "Tulm/Shape/Feature.h"

#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class GeometryItem;
class Identifiable;
class Item;
class Layer;

// The shape menu's operations on the selected geometry items. Each is one undo group: new geometry items made from
// the results and the sources removed, or the items translated. An operation that could not run (too few shapes,
// refused input, a geometry-library failure) or whose results the target layer would not take changes nothing.
// Main thread only.
namespace ShapeAction {

using SelectedObjects = std::vector<Identifiable*>;

void Union(const ShapeOperationContext& context, const SelectedObjects& selection, bool split);
void Intersection(const ShapeOperationContext& context, const SelectedObjects& selection, bool split);
void Difference(const ShapeOperationContext& context, const SelectedObjects& selection, bool split);
void SymmetricDifference(const ShapeOperationContext& context, const SelectedObjects& selection, bool split);
// Axis 0 (x) or 2 (z); side -1 the minimum, 0 the centre, +1 the maximum of the group box.
void Align(const ShapeOperationContext& context, const SelectedObjects& selection, int axis, int side);
// Cuts every selected parallelogram into columns x rows pieces parallel to its sides; other shapes stay.
void Divide(const ShapeOperationContext& context, const SelectedObjects& selection, int columns, int rows);
// Opens the "Buffer Operation" box, which keeps its parameters from earlier openings; its confirm runs Buffer.
void OpenBufferBox(const ShapeOperationContext& context);
// Buffers the selected shapes (with `outline`, polygons by their outlines).
void Buffer(const ShapeOperationContext& context, const SelectedObjects& selection, const BufferParameters& parameters);
// Splits every selected multi-part shape into one item per part.
void Cascade(const ShapeOperationContext& context, const SelectedObjects& selection);
// Moves every selected shape so that its bounds' corner (min x, min y, max z) lies at the origin.
void Originate(const ShapeOperationContext& context, const SelectedObjects& selection);
// A POI in the layer for each selected geometry, at its position and linked to it; the new POIs become the
// selection.
void GenerateLinkedPOIs(const SelectedObjects& selection, Layer* layer);

// A geometry item in the context's layer holding the feature; null when the layer takes none.
GeometryItem* createGeometryItem(const ShapeOperationContext& context, const Tulm::Impl::Feature& feature);
// Replaces the sources by items made from the line and polygon results, in one undo group. False, changing
// nothing, when there are results but none the target layer would take.
bool commitResults(const ShapeOperationContext& context, const std::vector<Item*>& sources,
                   const std::vector<Tulm::Impl::Feature>& results, const char* label, const char* icon);

} // namespace ShapeAction

} // namespace Tulm::Studio::IntegrationUI
