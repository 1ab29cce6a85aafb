#pragma once

#include <string>

// The whole-collection conversion: every item of an exported FeatureCollection (polygons, points of interest and
// the route graph) written in one pass straight into a glTF document, without the polygon styles or the glTF
// builders. Four root nodes, "Geometry" (a node per layer, a triangle mesh per polygon), "POI" (a point mesh per
// point of interest), "GraphNode" and "GraphEdge" (one point and one line mesh), stacked along the configuration's
// depth direction: layer L at L x depthDiff, points of interest at 6 x, the graph at 7 x.
//
// The editor's export does not call it. It runs on its caller's thread and reads the process-wide configuration:
// one conversion at a time. Warnings and errors about single features go to the standard error stream, the
// root-type message to the standard output stream.
namespace g2g {

class Geojson;
class GltfData;

// Fills the output from the input's document, translated back by its centre. A member of the wrong type raises
// the JSON library's error; the output is then, as after a root that is not a FeatureCollection, left as it was.
void ConvertFeatureCollection(GltfData& output, const Geojson& input);

// Converts into memory and writes the GLB beside the path, flushed and renamed over it, so that a failure keeps
// the file that was there. False, with the reason in `error` and a log line, on any failure; never throws.
bool ConvertFeatureCollectionToFile(const Geojson& input, const std::string& path, std::string* error = nullptr);

} // namespace g2g
