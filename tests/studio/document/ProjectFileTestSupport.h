/*
 * Builds one project in memory that touches the item kinds together, and compares written project
 * text as JSON. everyKindProject creates the objects through Builder, which makes an object, sets
 * its link to the parent and appends it to the parent's list, so a parent has to exist before its
 * children. Asset files are put on disk by writeText before the asset that names them is made.
 * canonical gives two documents the same joint order, so they can be compared with ==. LogCapture
 * replaces the installed logger for its lifetime, so a test can look for a message.
 */
#pragma once

// A project that holds every item kind, a log capture and the JSON comparisons the project-file tests share.
#include "SharedContext.h"
#include "studio/document/AnnotationItem.h"
#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ImageItem.h"
#include "studio/document/Layer.h"
#include "studio/document/ModelItem.h"
#include "studio/document/POIItem.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/PointCloudItem.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/StreetViewItem.h"
#include "studio/document/VectorMapItem.h"

#include "Tulm/Coord/CRSCatalog.h"
#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ProjectFileTest {

using namespace Tulm::Studio::IntegrationUI;
using nlohmann::json;

// Records the log lines written while it lives.
class LogCapture {
public:
    // Each line is copied into a std::string, so it stays readable after the caller's buffer is
    // gone.
    struct Sink : Tulm::Logger {
        void write(const char* line) override { lines.emplace_back(line); }
        std::vector<std::string> lines;
    };
    // The sink is handed to install and also kept as a plain pointer for reading. Neither the
    // constructor nor the destructor deletes it.
    LogCapture() : sink(new Sink()) { Tulm::Logger::install(sink); }
    // A fresh plain Logger takes over, not the one that was installed before. Captures therefore
    // do not nest: ending an inner one also ends the recording of the outer one.
    ~LogCapture() { Tulm::Logger::install(new Tulm::Logger()); }
    // A copy would install a plain Logger when it dies, while the first capture still expects to
    // record.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Looks for the text inside single lines, so a text that spans two log lines is not found.
    // With no lines recorded the answer is false.
    bool contains(const std::string& text) const {
        return std::any_of(sink->lines.begin(), sink->lines.end(),
                           [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    Sink* sink;
};

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    // An ofstream does not create missing folders, and assets may lie in a subfolder such as
    // models.
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << text;
}

// Joint arrays come out in hash order: sorted, the rest of the document compares as it is.
inline json canonical(json value) {
    // json keeps object members sorted by key, so the key order of the text plays no part in a
    // comparison. Array order does count, which is why joints need the sort.
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            // Members are put in order before the array that holds them is sorted, so the sort
            // compares finished values. For example, joints [["b",1],["a",2]] becomes
            // [["a",2],["b",1]].
            member = canonical(member);
            if (key == "joints" && member.is_array()) {
                std::sort(member.begin(), member.end());
            }
        }
    } else if (value.is_array()) {
        for (json& element : value) {
            element = canonical(element);
        }
    }
    return value;
}

inline json canonicalText(const std::string& text) {
    // Malformed text makes json::parse throw, so a broken document never reaches the comparison.
    return canonical(json::parse(text));
}

// The pieces of the tree a test builds by hand, wired the way reading wires them.
struct Builder {
    // Borrowed: the builder must not outlive the project it fills.
    Project& project;

    StageGroup* group(StageGroup* parent, const std::string& name) {
        auto* g = project.create<StageGroup>(name);
        g->setGroup(parent);
        // A group is listed twice, in its parent's members for the tree and in the project's flat
        // list. Stages follow the same rule.
        parent->members.push_back(g);
        project.stageGroups.push_back(g);
        return g;
    }
    Stage* stage(StageGroup* parent, const std::string& name) {
        auto* s = project.create<Stage>(name);
        s->setGroup(parent);
        parent->members.push_back(s);
        project.stages.push_back(s);
        return s;
    }
    Layer* layer(Stage* stage, int32_t type, const std::string& name) {
        auto* l = project.create<Layer>(name);
        l->setLayerType(type);
        l->stage = stage;
        l->color = float3(0.25f, 0.5f, 0.75f);
        // The stage link and the scene link are separate, so the layer's node is put under the
        // stage's node here for the layer to follow the stage.
        l->getNode()->setParent(stage->getNode());
        stage->layers.push_back(l);
        return l;
    }
    // T is the item class to create. The item learns its layer and the layer lists the item; both
    // directions are needed.
    template <typename T> T* item(Layer* layer, const std::string& name) {
        auto* i = project.create<T>(name);
        i->setLayer(layer);
        layer->items.push_back(i);
        return i;
    }
    Asset* asset(const std::filesystem::path& file, int32_t type, const std::string& contents) {
        writeText(file, contents);
        // The asset is named after the file without its folder: models/a.glb gives "a.glb".
        auto* a = project.create<Asset>(file.filename().string());
        a->assetType = type;
        a->setFilePath(file.string(), true);
        project.assets.push_back(a);
        return a;
    }
};

inline mat4 translation(double x, double y, double z) {
    mat4 m;
    // Matrices are indexed by column, so the offset goes into the fourth column and the rest stays
    // identity.
    m[3] = double4(x, y, z, 1.0);
    return m;
}

// Every item kind on two stages in two groups, with assets, links, joints across stages, an annotation whose
// object lies in a later layer, an annotation prototype, a CRS, sync ids and a locale.
inline ProjectPointer everyKindProject(const std::filesystem::path& folder) {
    ProjectPointer project(new Project());
    project->context = sharedContext();
    project->filePath = (folder / "p.vlproj").string();
    project->name = "Campus";
    project->version = 2;
    project->crs = Tulm::Coord::CRSCatalog::find("EPSG:4326");
    project->crsOffset = double3(127.5, 37.25, 10.0);
    project->syncProject = "project-7";
    project->syncSnapshot = "snapshot-3";
    // Primary 0 and flags 0, 1, 7 and 9 differ from a default LocaleConfig, which has primary 1
    // and flag 1 alone, so a config lost on the way shows in a comparison.
    project->localeConfig.primary = 0;
    project->localeConfig.flags = {1, 1, 0, 0, 0, 0, 0, 1, 0, 1};
    Builder b{*project};
    // The root is made by hand because Builder::group needs a parent to append to.
    project->root = project->create<StageGroup>("Root");
    project->stageGroups.push_back(project->root);
    StageGroup* wing = b.group(project->root, "Wing");
    wing->state |= Statable::Immutable;

    Asset* model = b.asset(folder / "models" / "a.glb", Asset::Model, "glTF");
    Asset* texture = b.asset(folder / "plan.png", Asset::Texture, "png bytes");
    Asset* cloud = b.asset(folder / "scan.pcd", Asset::PointCloud, "pcd");
    Asset* capture = b.asset(folder / "walk.sv", Asset::StreetView, "sv");
    Asset* shapes = b.asset(folder / "roads.shp", Asset::VectorMap, "shp");

    Stage* ground = b.stage(project->root, "Ground");
    ground->label.texts[0] = "Ground floor";
    ground->label.texts[7] = "Piano terra";
    ground->elevation = 0.0f;
    ground->height = 4.5f;
    ground->clipRangeY = float2(-2.0f, 6.0f);
    // This stage sits in the nested group, so the tree is more than one group deep.
    Stage* upper = b.stage(wing, "Upper");
    upper->elevation = 4.5f;
    upper->usage = 1;

    Layer* notes = b.layer(ground, LayerType::General, "Notes");
    Layer* objects = b.layer(ground, LayerType::Object, "Objects");
    Layer* reference = b.layer(ground, LayerType::Reference, "Reference");
    Layer* shape = b.layer(ground, LayerType::Shape, "Rooms");
    shape->hint = LayerHint::Ground;
    shape->state |= Statable::Uneditable;
    Layer* symbols = b.layer(ground, LayerType::Symbol, "POI");
    Layer* route = b.layer(ground, LayerType::Route, "Route");
    Layer* arrows = b.layer(ground, LayerType::Arrow, "Street View");
    Layer* upperRoute = b.layer(upper, LayerType::Route, "Route");

    auto* note = b.item<AnnotationItem>(notes, "");
    note->classId = "door";
    note->color = float4(0.5f, 0.25f, 1.0f, 0.75f);
    note->setTransform(translation(1.0, 0.0, -2.0));

    auto* m = b.item<ModelItem>(objects, "Kiosk");
    m->asset.set(model);
    m->autoRotate = ModelItem::YAxis;
    m->isShadowCaster = false;
    m->isInteractable = true;
    m->setTransform(translation(10.25, 0.5, -3.0));
    note->object.set(m); // the annotation's layer comes first: read back through the deferred link
    auto* image = b.item<ImageItem>(objects, "Plan");
    image->asset.set(texture);
    // 0.1 has no exact float. Widened to double it is written as 0.10000000149011612, which has to
    // read back to the same float.
    image->opacity = 0.1f;
    auto* vector = b.item<VectorMapItem>(objects, "Roads");
    vector->asset.set(shapes);
    vector->color = float4(1.0f, 0.5f, 0.0f, 1.0f);

    auto* pc = b.item<PointCloudItem>(reference, "Scan");
    pc->asset.set(cloud);
    pc->mainPreference.pointSize = 2.5f;
    pc->mainPreference.clipRangeX = float2(-10.0f, 12.0f);
    pc->blueprintPreference.useColormap = true;
    pc->coordinate = 6;
    pc->centralize = true;
    pc->setTransform(translation(0.0, -1.5, 0.0));

    auto* room = b.item<GeometryItem>(shape, "Hall");
    Tulm::Impl::Feature& f = room->shape()->feature;
    f.setKind(Tulm::Impl::FeatureType::Polygons);
    const Tulm::Impl::Feature::Vertex outer[] = {{0, 0, 0}, {10, 0, 0}, {10, 0, -8}, {0, 0, -8}};
    const Tulm::Impl::Feature::Vertex hole[] = {{2, 0, -2}, {4, 0, -2}, {4, 0, -4}};
    // The first ring becomes segment 0, a rectangle of 10 by 8 in the XZ plane, and the triangle
    // becomes segment 1.
    Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, outer, 4);
    Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, hole, 3);
    // Ties the triangle to segment 0 as its parent. Both appends have to come first, because the
    // index refers to their order.
    f.segments[1].parent = 0;
    auto* lobby = b.item<GeometryItem>(shape, "Lobby");
    Tulm::Impl::Feature& g = lobby->shape()->feature;
    g.setKind(Tulm::Impl::FeatureType::Polygons);
    Tulm::Impl::Feature::appendSegment(g, Tulm::Impl::SegmentType::Ring, outer, 4);

    auto* poi = b.item<POIItem>(symbols, "");
    poi->fullText.texts[1] = "안내 데스크";
    poi->displayText.texts[1] = "안내";
    poi->fullText.texts[9] = "Información";
    poi->category = 4020;
    poi->usage = 1;
    poi->setPosition(double3(4.0, -1.5, -6.0));
    poi->setLinkedGeometry(room);

    auto* lift = b.item<GraphNodeItem>(route, "Lift");
    lift->transitType = 6;
    lift->weight = 0.5f;
    lift->setPosition(double3(1.0, 0.0, -1.0));
    lift->setLinkedGeometry(lobby);
    auto* door = b.item<GraphNodeItem>(route, "Door");
    door->setPosition(double3(5.0, 0.0, -1.0));
    auto* edge = b.item<GraphEdgeItem>(route, "");
    // Both ends lie in the same layer as the edge, unlike the joints below, which lead to the
    // other stage.
    edge->from = lift;
    edge->to = door;
    edge->weights = float2(1.0f, -1.0f);
    auto* liftUp = b.item<GraphNodeItem>(upperRoute, "Lift 2");
    liftUp->transitType = 6;
    auto* stairs = b.item<GraphNodeItem>(upperRoute, "Stairs");
    stairs->transitType = 7;
    lift->joints.emplace(liftUp, 2.5f);
    lift->joints.emplace(stairs, 1.0f); // a different transit type: not written
    // The way back has its own weight, 4.0 against 2.5, so mixing up the two directions would be
    // noticed.
    liftUp->joints.emplace(lift, 4.0f);

    auto* sv = b.item<StreetViewItem>(arrows, "Walk");
    sv->asset.set(capture);

    // Created directly and not through Builder::item, so it belongs to no layer and is reached
    // through annotationPrototypes. It shares the class id "door" with the note above.
    auto* prototype = project->create<AnnotationItem>("Door");
    prototype->classId = "door";
    project->annotationPrototypes.push_back(prototype);
    return project;
}

} // namespace ProjectFileTest
