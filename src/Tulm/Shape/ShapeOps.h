#pragma once

#include "Tulm/Shape/Feature.h"

#include <cstdint>
#include <vector>

// The operations that combine and reshape shapes over GEOS. Each takes its argument record, reads the input records
// (not owned) and appends its results as new records to `outputs`, leaving records already there alone. Invalid
// polygons, records with a NaN or infinite vertex and GEOS failures end an operation with nothing appended and a
// log line; an input that converts to no geometry is skipped. Main thread; every call has its own GEOS context.
namespace Tulm::ShapeOps {

// Argument of Union, Intersection, Difference, SymDifference, LineMerge and Polygonize.
struct ShapeOperation {
    uint8_t plane = 0;    // which world axes become GEOS x and y (see GeosContext)
    uint8_t separate = 0; // each part of a multi-part result becomes a record of its own
    std::vector<const Impl::Feature*> inputs;
    std::vector<Impl::Feature> outputs;
    bool failed = false; // set when the call was refused or GEOS failed, as against a truly empty result
};

struct BufferOperation {
    double distance = 0.0;   // negative shrinks areas
    int32_t endCapStyle = 1; // 1 round, 2 flat, 3 square
    int32_t joinStyle = 1;   // 1 round, 2 mitre, 3 bevel
    int32_t quality = 1;     // 1, 2, 3: 8, 16, 32 segments per quarter circle; any other value 0
    uint8_t singleSided = 0;
    uint8_t plane = 0;
    uint8_t separate = 0;
    std::vector<const Impl::Feature*> inputs;
    std::vector<Impl::Feature> outputs;
    bool failed = false; // set when the call was refused or GEOS failed, as against a truly empty result
};

struct DivideOperation {
    // The record whose lines (or polygon outline) cut the inputs; when null, Divide picks one of the inputs.
    const Impl::Feature* cutter = nullptr;
    uint8_t plane = 0;
    uint8_t separate = 0;
    std::vector<const Impl::Feature*> inputs;
    std::vector<Impl::Feature> outputs;
    bool failed = false; // set when the call was refused or GEOS failed, as against a truly empty result
};

// Unary union of all inputs.
void Union(ShapeOperation& op);
// Folds over the inputs in order; stops without output at the first empty intermediate result.
void Intersection(ShapeOperation& op);
// The first input less every further one; stops without output once nothing is left.
void Difference(ShapeOperation& op);
// Folds over the inputs in order, through empty intermediate results.
void SymDifference(ShapeOperation& op);
// Buffers every input; empty results contribute nothing; a NaN or infinite distance appends nothing. With `separate`
// off the kept results, Polygons and MultiPolygons alike, become one record: their union.
void Buffer(BufferOperation& op);
// Merges the inputs' lines and polygon outlines into maximal line strings.
void LineMerge(ShapeOperation& op);
// Polygons formed by the noded union of the inputs' lines and polygon outlines.
void Polygonize(ShapeOperation& op);
// Cuts the polygon inputs along the cutter; keeps the pieces that lie inside an input area.
void Divide(DivideOperation& op);

// Quadrant segments GEOS gets for a buffer quality.
int quadrantSegments(int32_t quality);

} // namespace Tulm::ShapeOps
