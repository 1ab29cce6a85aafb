#pragma once

#include <nlohmann/json_fwd.hpp>

#include <iosfwd>
#include <string>

// The converter's entry for the editor: one stage's GeoJSON export in, one binary glTF (GLB) scene of styled
// polygon meshes out, one mesh and node per layer under the root node "Geometry".
//
// A conversion runs on its caller's thread and uses the process-wide configuration, style table and message log:
// one at a time. Failures below Convert are exceptions derived from std::exception (the JSON library's errors for
// input that lacks a member or has one of the wrong type, the glTF builders' and modifier's failures, the polygon
// clipper's); they all come before the first byte is written.
namespace g2g {

struct ConvertOptions;
class Geojson;
class GltfData;

// Takes the document over (the caller's value is left null), writes the options' light direction and layer
// ordinals, installs them in the configuration and writes the GLB to the stream.
void Convert(nlohmann::json&& document, ConvertOptions& options, std::ostream& stream);

// Convert into memory, then the file written beside the path, flushed to disk and renamed over it, so that a
// failed conversion or write keeps the file that was there. False, with the reason in `error` and a log line, on
// any failure; never throws.
bool ConvertToFile(nlohmann::json&& document, ConvertOptions& options, const std::string& path,
                   std::string* error = nullptr);

GltfData BuildGltf(const Geojson& geojson);
// The skeleton: asset, scene 0, the unlit extension when the configuration asks for it, the empty lists.
void BuildBaseDocument(GltfData& data);
// The root node and one node per layer mesh (or per polygon when layers are not aggregated).
void BuildSceneNodes(GltfData& data, const Geojson& geojson);
// The column-major matrix that translates by the configuration's transform of (x, y).
nlohmann::json TranslationMatrix(float x, float y);

} // namespace g2g
