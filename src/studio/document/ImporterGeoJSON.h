#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tulm::Coord {
class CRSTransformer;
}

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Project;
class UndoGroup;

// Reads a GeoJSON file into stages and layers of the open project: each target, in order, through its GeoJSON
// reader with the whole document, as new objects (provider mode Append), inside one undo group. Every target layer
// reads all features and keeps those its layer type takes, each with its own uuid map, so two layers never share
// an item. Features that do not read are skipped and counted; no item is made for them. Main thread only.
class ImporterGeoJSON {
public:
    ImporterGeoJSON();
    ~ImporterGeoJSON();
    ImporterGeoJSON(const ImporterGeoJSON&) = delete;
    ImporterGeoJSON& operator=(const ImporterGeoJSON&) = delete;

    // Parses the file. False, with a line saying why, when the path is a folder, the file cannot be read, it is
    // not JSON or it nests deeper than Tulm::MaxJsonNesting.
    bool prepare(const std::string& path);
    // The same for a document in memory.
    bool prepareText(const std::string& text);

    // Runs the targets' readers inside the undo group "GeoJSON - Import" (closed however the import ends). When the
    // project has a CRS and the file names one the catalogue knows, positions are taken back from the file's CRS
    // into the project's; a file without "crs" is in OGC:CRS84 (RFC 7946), unless the studio wrote it (it has the
    // "layerName" and "layer" tables), which keeps its positions as they are. False, changing nothing, when nothing was prepared, the document is empty, a target
    // has no reader or refuses the document (no "features" array), or the transformation cannot be made. With
    // features skipped the import is partial: the items that read stay, and a line gives the count.
    bool importAs(Project& project, int32_t mode, UndoGroup* group = nullptr);

    // The catalogue key of the file's CRS ("crs"."properties"."name"), or "".
    std::string fileCRSKey() const;
    // The box of the features' positions as the file gives them (first two numbers of each); false when the
    // prepared document has none.
    bool positionBounds(double& minX, double& minY, double& maxX, double& maxY) const;

    std::vector<Identifiable*> targets; // stages and layers of the project
    int32_t readFeatures = 0;           // of the last import
    int32_t skippedFeatures = 0;

private:
    std::string path;
    std::unique_ptr<nlohmann::json> document;
    std::unique_ptr<Tulm::Coord::CRSTransformer> transformer;
};

} // namespace Tulm::Studio::IntegrationUI
