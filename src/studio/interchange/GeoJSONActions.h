#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Project;
struct GeoJSONExportOptions;

// Reads the GeoJSON file into the targets (stages and layers of the project) as new objects, in one undo entry
// "GeoJSON - Import". False, with the project unchanged, when the file does not read or holds nothing the targets
// take.
bool ImportGeoJSONFile(const std::string& path, const std::vector<Identifiable*>& targets, Project* project);

// Writes the list of layers as one feature collection at the path (extension ".geojson"), converted into the
// options' CRS unless they say as-is. A write that fails keeps the file that was there.
bool ExportGeoJSONList(const GeoJSONExportOptions& options, const std::vector<Identifiable*>& list,
                       const std::string& path, const Project* project);

// The file name of one stage's export in a folder: prefix and stage name as one name inside the folder ('/', '\',
// control characters replaced, "", "." and ".." refused), made unique against `taken`, which it joins.
std::string ExportFileName(const std::string& prefix, const std::string& stageName, std::vector<std::string>& taken);

// One file per non-empty item list into the folder. The number of files written.
int32_t ExportGeoJSONToFolder(const GeoJSONExportOptions& options, const std::string& folder, const Project* project);

} // namespace Tulm::Studio::IntegrationUI
