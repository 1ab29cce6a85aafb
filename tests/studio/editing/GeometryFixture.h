#pragma once

// A project with one stage and a Shape layer, the map editor's manager, and helpers to make geometry items from
// WKT-like rings and to read results back as WKT for geosop.
#include "studio/core/ActionSupport.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/PlanOwner.h"

#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace GeometryTests {

using namespace DocumentTree;
using Tulm::Impl::Feature;
using Ring = std::vector<std::pair<double, double>>;

// Ground-plane point (x, y) as the plan stores it: (x, 0, -y).
inline Feature::Vertex ground(double x, double y) {
    return Feature::Vertex(x, 0.0, -y);
}

// A polygons feature of outer rings, each with its holes.
inline Feature polygons(const std::vector<std::vector<Ring>>& parts) {
    Feature f;
    f.featureType = Tulm::Impl::FeatureType::Polygons;
    for (const auto& part : parts) {
        const int32_t outer = int32_t(f.segments.size());
        for (size_t r = 0; r < part.size(); ++r) {
            std::vector<Feature::Vertex> v;
            for (auto [x, y] : part[r]) {
                v.push_back(ground(x, y));
            }
            Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, v.data(), int32_t(v.size()));
            f.segments.back().parent = r == 0 ? -1 : outer;
        }
    }
    return f;
}

inline Feature polygon(const Ring& outer) {
    return polygons({{outer}});
}

inline Feature square(double x, double y, double size) {
    return polygon({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}});
}

inline Feature lines(const std::vector<Ring>& strings) {
    Feature f;
    f.featureType = Tulm::Impl::FeatureType::Lines;
    for (const Ring& s : strings) {
        std::vector<Feature::Vertex> v;
        for (auto [x, y] : s) {
            v.push_back(ground(x, y));
        }
        Feature::appendSegment(f, Tulm::Impl::SegmentType::Polyline, v.data(), int32_t(v.size()));
    }
    return f;
}

inline std::string ringText(const Feature& f, const Feature::Segment& s, bool close) {
    std::ostringstream out;
    out.precision(17);
    out << "(";
    for (int32_t i = 0; i < s.count; ++i) {
        const auto& v = f.vertices[size_t(s.offset + i)];
        out << (i ? ", " : "") << v.x << " " << -v.z;
    }
    if (close && s.count) {
        const auto& v = f.vertices[size_t(s.offset)];
        out << ", " << v.x << " " << -v.z;
    }
    out << ")";
    return out.str();
}

// WKT of a feature on the ground plane: MULTIPOLYGON or MULTILINESTRING.
inline std::string wkt(const Feature& f) {
    std::string text;
    if (f.featureType & Tulm::Impl::FeatureType::Lines) {
        for (const auto& s : f.segments) {
            text += (text.empty() ? "" : ", ") + ringText(f, s, false);
        }
        return "MULTILINESTRING (" + text + ")";
    }
    for (size_t i = 0; i < f.segments.size(); ++i) {
        if (f.segments[i].parent != -1) {
            continue;
        }
        std::string part = ringText(f, f.segments[i], true);
        for (const auto& hole : f.segments) {
            if (hole.parent == int32_t(i)) {
                part += ", " + ringText(f, hole, true);
            }
        }
        text += (text.empty() ? "(" : ", (") + part + ")";
    }
    return text.empty() ? "MULTIPOLYGON EMPTY" : "MULTIPOLYGON (" + text + ")";
}

// What geosop prints for the command (its last line).
inline std::string geosop(const std::string& arguments) {
    // geosop prints results to a terminal only, unless told the format.
    const bool scalar = arguments.find(" area") != std::string::npos || arguments.find(" length") != std::string::npos;
    std::string command = "geosop " + std::string(scalar ? "-f txt " : "-f wkt ") + arguments + " 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

// What geosop printed as a number; NaN (and a failure naming the text) when it printed something else.
inline double number(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size()) {
        ADD_FAILURE() << "geosop said: " << text;
        return std::nan("");
    }
    return value;
}

// Area of a WKT geometry, by geosop.
inline double geosopArea(const std::string& text) {
    return number(geosop("-a '" + text + "' area"));
}

// Area of the symmetric difference of two WKT geometries, by geosop.
inline double differenceArea(const std::string& a, const std::string& b) {
    return geosopArea(geosop("-a '" + a + "' -b '" + b + "' symDifference"));
}

class GeometryFixture : public TreeFixture {
protected:
    GeometryFixture() {
        manager().clear();
        stage = addStage(nullptr, "S");
        layer = addLayer(stage, LayerType::Shape, "shapes");
    }
    ~GeometryFixture() override { manager().clear(); }

    static Tulm::Studio::CommandManager& manager() { return Tulm::Studio::IntegrationUI::MapCommands(); }
    void flush() {
        manager().flush();
        frame();
    }
    void undo() {
        manager().execute<Tulm::Studio::CommandUndo>();
        flush();
    }
    void redo() {
        manager().execute<Tulm::Studio::CommandRedo>();
        flush();
    }
    int32_t entries() const { return manager().history().count(); }
    std::string lastEntry() const {
        const auto& h = manager().history();
        return h.count() ? h.command(h.count() - 1)->name() : "";
    }

    // A graph edge item between two node items, registered with both.
    GraphEdgeItem* addEdge(Layer* in, GraphNodeItem* from, GraphNodeItem* to, const std::string& name = "") {
        auto* e = addItem<GraphEdgeItem>(in, name);
        e->from = from;
        e->to = to;
        e->planEdge()->from = from->planNode();
        e->planEdge()->to = to->planNode();
        from->edges.insert(e);
        to->edges.insert(e);
        return e;
    }
    GeometryItem* addShape(const Feature& feature, const std::string& name = "", Layer* into = nullptr) {
        auto* item = addItem<GeometryItem>(into ? into : layer, name);
        item->shape()->feature = feature;
        return item;
    }
    // The geometry items present in a layer.
    std::vector<GeometryItem*> shapesIn(const Layer* from = nullptr) const {
        std::vector<GeometryItem*> out;
        for (Item* item : (from ? from : layer)->items) {
            if (GeometryItem* g = item->asGeometryItem(); g && !g->isRemoved()) {
                out.push_back(g);
            }
        }
        return out;
    }

    Stage* stage = nullptr;
    Layer* layer = nullptr;
};

} // namespace GeometryTests
