#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class ImporterGeoJSON;
class Project;
struct GeoJSONExportOptions;
struct ProjectCRSOffer;

// Reads the GeoJSON file into the targets (stages and layers of the project) as new objects, in one undo entry
// "GeoJSON - Import". False, with the project unchanged, when the file does not read or holds nothing the targets
// take.
bool ImportGeoJSONFile(const std::string& path, const std::vector<Identifiable*>& targets, Project* project);
// The two halves of that: the live targets and the parsed file into the importer (false when none is left or the
// file does not parse), then the import itself.
bool PrepareGeoJSONImport(ImporterGeoJSON& importer, const std::string& path,
                          const std::vector<Identifiable*>& targets, const Project* project);
bool ImportPreparedGeoJSON(ImporterGeoJSON& importer, Project* project);
// The prepared import after the project took the offered CRS and origin (unless it has a CRS by now), both in one
// undo entry "GeoJSON - Import"; `convert` as the apply-CRS question's answer for the project's own coordinates.
bool ImportGeoJSONWithProjectCRS(ImporterGeoJSON& importer, const ProjectCRSOffer& offer, bool convert,
                                 Project* project);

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
