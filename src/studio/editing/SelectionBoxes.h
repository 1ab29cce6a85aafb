#pragma once

#include "studio/document/DocumentMath.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tulm {
class Screen;
}

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Project;

// The selected objects' boxes in the world, shared by the views. Once a frame, what every selected object shows
// (its colour and local box) is read again; a world box is made again only when its local box changed or a node
// on its node's path was placed since. `generation` rises whenever a box or a colour changed, `layout` whenever
// objects came, went, changed places or colours, so that a view whose camera stayed tests again only the boxes
// that moved. Main thread only.
class SelectionBoxes {
public:
    struct Entry {
        const Identifiable* object;
        uint32_t color;
        Box local;
        mat4 world;
        // The newest placement on the node's path when `world` was made.
        uint64_t path;
        // The generation in which `world` last changed.
        uint64_t changed;
    };

    // The boxes the studio's views share.
    static SelectionBoxes& shared();

    // Reads the project's selection again unless this frame's views read it already: a frame is the engine's
    // (`frame`), and where no engine clock runs (tests, benchmarks) the views' round, which ends when one of the
    // views 0 to 31 asks a second time; any other view reads it again. A node placed or a selection resized
    // since the last reading ends the frame's reading too (a new project makes nodes).
    void refresh(Project& project, int32_t view, uint64_t frame);
    const std::vector<Entry>& entries() const { return list; }
    uint64_t generation() const { return boxGeneration; }
    uint64_t layout() const { return layoutGeneration; }

private:
    void read(Project& project);

    std::vector<Entry> list;
    const Project* readProject = nullptr;
    uint64_t readFrame = 0;
    uint32_t readViews = 0;
    size_t readSize = 0;
    uint64_t placement = 0;
    uint64_t boxGeneration = 0;
    uint64_t layoutGeneration = 0;
};

// One view's boxes that may show, in selection order, consecutive boxes of one colour in one run. Kept while the
// shared boxes and the view's camera stay; when only boxes moved, only those are tested again.
class ViewSelectionBoxes {
public:
    struct Run {
        uint32_t color;
        size_t count;
    };

    // The boxes of view 0 to 3 of the studio's views; null for any other.
    static ViewSelectionBoxes* ofView(int32_t view);

    void update(const SelectionBoxes& shared, const Tulm::Screen* screen, const mat4& model, const mat4& projection);
    const std::vector<mat4>& boxes() const { return shownBoxes; }
    const std::vector<Run>& runs() const { return shownRuns; }

private:
    // Lists the shown boxes again from the `shown` flags.
    void collect(const SelectionBoxes& shared);

    const Tulm::Screen* screen = nullptr;
    bool made = false;
    uint64_t generation = 0;
    uint64_t layout = 0;
    mat4 model;
    mat4 projection;
    // Per shared entry: whether it may show, and its place in `shownBoxes` when it does.
    std::vector<uint8_t> shown;
    std::vector<uint32_t> slots;
    std::vector<mat4> shownBoxes;
    std::vector<Run> shownRuns;
};

} // namespace Tulm::Studio::IntegrationUI
