/*
 * Replaces the engine side of asset-backed items with objects that record what was asked of them,
 * so a test can check an item's behaviour without real assets or rendering. A file's text becomes
 * a FakeResource through the loader; the makers build ContentNode objects, and tests read the
 * boxes, counters and maps left behind. The loader and its count are shared by every test that
 * uses the shared context, while a maker's records belong to that maker object. Records hold plain
 * node addresses and own nothing, so they can outlast the nodes. The unchecked casts require nodes
 * and resources that came from these same fakes.
 */
#pragma once

// Fakes of the engine services the asset-backed items use (models, pictures, point clouds, street views), and a
// loader that the shared context's resource manager uses for ".glb" and ".png" files: a file holding "MODEL"
// loads as a model, "IMAGE <width> <height>" as a texture, anything else fails.
#include "SharedContext.h"
#include "studio/document/FigureMaker.h"
#include "studio/document/ModelNodeMaker.h"
#include "studio/document/PointCloudMaker.h"
#include "studio/document/StreetViewMaker.h"

#include "Tulm/Scene/Node.h"
#include "Tulm/Resource/Resource.h"
#include "Tulm/Resource/ResourceManager.h"

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ItemFakes {

using namespace Tulm::Studio::IntegrationUI;

// Stands for both kinds of resource. Width and height stay 0 for a model.
class FakeResource : public Tulm::Resource {
public:
    // Computed from the flag on each call, so load() can build the default model first and turn it
    // into a texture afterwards.
    int type() const override { return model ? MODEL : TEXTURE; }
    bool model = true;
    uint32_t width = 0;
    uint32_t height = 0;
};

class FakeLoader : public Tulm::ResourceLoader {
public:
    // Reads only the first word to choose the kind. A file that can't be opened leaves the word
    // empty and ends in the nullptr return.
    Tulm::Resource* load(const std::string& path, const Options*) override {
        // Counted before the file is opened, so failed attempts count too.
        ++loads;
        std::ifstream in(path);
        std::string word;
        in >> word;
        if (word == "MODEL") {
            return new FakeResource();
        }
        if (word == "IMAGE") {
            // "IMAGE 640 480" gives a texture with width 640 and height 480. If the numbers are
            // missing, both stay 0 and the texture is still returned.
            auto* r = new FakeResource();
            r->model = false;
            in >> r->width >> r->height;
            return r;
        }
        return nullptr;
    }
    // Loading from memory fails at once and is not counted.
    Tulm::Resource* load(const void*, size_t, const Options*) override { return nullptr; }
    // Runs the load on the calling thread, so the result is complete on return and the count rises
    // by one, as for load().
    Tulm::Resource* loadAsync(const std::string& path, const Options* o) override { return load(path, o); }

    int loads = 0;
};

// The loader registered once in the shared context; tests read and reset its count.
inline FakeLoader& loader() {
    // The lambda runs on the first call only. The manager owns the loader after the move, so the
    // raw pointer is valid only as long as the manager keeps it. Call loader() before a test needs
    // its files loaded.
    static FakeLoader* registered = [] {
        auto owned = std::make_unique<FakeLoader>();
        FakeLoader* raw = owned.get();
        sharedContext()->getResourceManager()->addLoader(std::move(owned), {"glb", "png"});
        return raw;
    }();
    return *registered;
}

// A content node with a box of its own choosing.
class ContentNode : public Tulm::Node {
public:
    explicit ContentNode(Tulm::Context* context, Bounds box = Bounds{}) : Tulm::Node(context), box(box) {}
    Bounds localBounds() const override { return box; }
    Bounds box;
    // Compared by address only, to tell which resource the node was made for.
    const Tulm::Resource* shows = nullptr;
};

class FakeModelMaker : public ModelNodeMaker {
public:
    Tulm::Node* instantiate(Tulm::Context& context, Tulm::Resource& resource) override {
        ++instances;
        auto* node = new ContentNode(&context, {{0, 1, 0}, {1, 1, 1}});
        node->shows = &resource;
        return node;
    }
    bool shows(const Tulm::Node& model, const Tulm::Resource& resource) const override {
        // The node must be a ContentNode, as instantiate() makes them, because the cast is not
        // checked.
        return static_cast<const ContentNode&>(model).shows == &resource;
    }
    void setCastShadows(Tulm::Node&, bool enable) override { calls.push_back(enable ? "cast on" : "cast off"); }
    void setReceiveShadows(Tulm::Node&, bool enable) override {
        calls.push_back(enable ? "receive on" : "receive off");
    }

    int instances = 0;
    // Shadow switches in call order over all nodes. The node itself is not recorded.
    std::vector<std::string> calls;
};

class FakeFigureMaker : public FigureMaker {
public:
    Tulm::Node* createFigure(Tulm::Context& context) override {
        return new ContentNode(&context, {{0, 0, 0}, {0.5, 0, 0.5}});
    }
    bool bindTexture(Tulm::Node&, Tulm::Resource& resource, uint32_t& width, uint32_t& height) override {
        auto& r = static_cast<FakeResource&>(resource);
        // A model can't be bound to a figure; width and height are left as the caller passed them.
        if (r.model) {
            return false;
        }
        width = r.width;
        height = r.height;
        return true;
    }
    void setOpacity(Tulm::Node& figure, float value) override { opacity[&figure] = value; }

    std::map<const Tulm::Node*, float> opacity;
};

class FakeCloud : public ContentNode {
public:
    using ContentNode::ContentNode;
    PointCloudDisplay display;
    bool colored = false;
    std::map<uint32_t, int> writes; // per field
    int materials = 0;
};

class FakePointCloudMaker : public PointCloudMaker {
public:
    Tulm::Node* create(Tulm::Context& context, const std::string&) override {
        // Box and colour flag are read at creation, so a test sets them on the maker first. Later
        // changes don't reach clouds already made.
        auto* cloud = new FakeCloud(&context, box);
        cloud->colored = colored;
        made.push_back(cloud);
        return cloud;
    }
    Tulm::Node* clone(Tulm::Node& cloud) override {
        auto& from = static_cast<FakeCloud&>(cloud);
        // Only the box and the colour flag carry over. Display values and the write and material
        // counters start afresh, so a test can see what the item writes to the copy.
        auto* copy = new FakeCloud(from.getContext(), from.box);
        copy->colored = from.colored;
        made.push_back(copy);
        return copy;
    }
    bool hasColors(const Tulm::Node& cloud) const override { return static_cast<const FakeCloud&>(cloud).colored; }
    PointCloudDisplay display(const Tulm::Node& cloud) const override {
        return static_cast<const FakeCloud&>(cloud).display;
    }
    void write(Tulm::Node& cloud, const PointCloudDisplay& values, uint32_t fields) override {
        auto& c = static_cast<FakeCloud&>(cloud);
        // The whole display is replaced whatever the mask says; the mask only decides which
        // counters rise.
        c.display = values;
        // Visits all 32 bits and ends when the shift pushes the bit out and leaves 0. A mask of 5
        // raises the counters for 1 and 4.
        for (uint32_t bit = 1; bit; bit <<= 1) {
            if (fields & bit) {
                ++c.writes[bit];
            }
        }
    }
    void applyMaterial(Tulm::Node& cloud) override { ++static_cast<FakeCloud&>(cloud).materials; }

    Tulm::Node::Bounds box{{0, 1, 0}, {1, 1, 1}};
    bool colored = false;
    // Clouds in order of creation, clones included.
    std::vector<FakeCloud*> made;
};

class FakeStreetViewMaker : public StreetViewMaker {
public:
    struct View {
        bool loaded = false;
        int resets = 0;
        std::string path;
        Tulm::Node* parent = nullptr;
        std::vector<int> views;
        float2 clip{0.0f};
        float2 arrows{0.0f};
        StreetViewCallbacks callbacks;
    };
    Tulm::Node* create(Tulm::Context& context) override {
        auto* node = new ContentNode(&context);
        // Inserts a default record, so isLoaded() finds an entry even before load().
        state[node];
        return node;
    }
    bool load(Tulm::Node& view, const std::string& path) override {
        // The path is recorded without being opened, so any path succeeds.
        state[&view].path = path;
        state[&view].loaded = true;
        return true;
    }
    // at() throws for a node without a record, where operator[] would quietly add one.
    bool isLoaded(const Tulm::Node& view) const override { return state.at(&view).loaded; }
    void reset(Tulm::Node& view) override {
        // Only the loaded flag is cleared; path, parent, views and callbacks stay readable after a
        // reset.
        state[&view].loaded = false;
        ++state[&view].resets;
    }
    const std::vector<double3>* currentPose(const Tulm::Node&) const override { return nullptr; }
    double3 referencePoint(const Tulm::Node&) const override { return reference; }
    bool framePoses(const Tulm::Node&, std::vector<const std::vector<double3>*>& poses, size_t&) const override {
        // Reports no frames: the list is emptied and the index argument is left untouched.
        poses.clear();
        return false;
    }
    void selectFrame(Tulm::Node&, size_t) override {}
    void setParentNode(Tulm::Node& view, Tulm::Node* parent) override { state[&view].parent = parent; }
    void setViews(Tulm::Node& view, const std::vector<int>& views) override { state[&view].views = views; }
    void setClipHeightRange(Tulm::Node& view, const float2& range) override { state[&view].clip = range; }
    void setArrowSize(Tulm::Node& view, const float2& size) override { state[&view].arrows = size; }
    void setCallbacks(Tulm::Node& view, StreetViewCallbacks callbacks) override {
        state[&view].callbacks = std::move(callbacks);
    }

    std::map<const Tulm::Node*, View> state;
    double3 reference{1.0, 2.0, 3.0};
};

inline void writeFile(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the file is complete on
    // return. Earlier content is replaced.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace ItemFakes
