#pragma once

#include "Tulm/Draw/DrawListStyle.h"
#include "Tulm/Scene/InteractableNode.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tulm {
class DrawList;
class Offscreen;
class Screen;
struct PickContext;
struct PickQuery;
namespace Impl {
struct Frustum;
}
} // namespace Tulm

namespace Tulm::Studio {

// The scene node of one street-view capture. Each shot of the capture (one camera image at one timestamp) shows
// as a flat direction arrow at its camera, drawn every frame into the draw lists of the screens the node serves,
// kept readable on screen by scaling it about its anchor, culled by the view and by the node's height range.
// Hovering an arrow previews the shot's image beside it; tapping one selects the shot, whose camera an off-screen
// view reproduces so that the street viewer window can show the scene as the shot saw it. The capture file is
// read by `CaptureReader`; images are read and uploaded only when a shot is hovered or viewed, and a small cache
// keeps the textures of the last shots read.
//
// Selection changes made while picking are held as copies until the next update: the pick handler's notification
// of the same hover or tap (`pickPending`) makes them stand, otherwise they are rolled back. The owner (the
// street-view item) sets the screens, the parent node, the height and marker-size ranges and the callbacks.
// Main thread only.
class StreetView : public Tulm::InteractableNode {
public:
    struct Object;
    class CaptureReader;
    struct Internal;
    struct InteractionState;
    struct PickRecord;
    struct MarkerParams;

    // The selected shots in the order of the node's shot list, and beside each its off-screen view (null for a
    // shot without a camera).
    struct SelectionLists {
        std::vector<Object*> shots;
        std::vector<Tulm::Offscreen*> views;
    };

    // What the marker placement gives for one shot in one view.
    struct Placement {
        // The scale about the arrow's anchor; 0 when the view gives the shot no size (behind or at the eye).
        double scale = 0.0;
        filament::math::mat4 marker;
        filament::math::double3 worldCenter{0.0};
        double halfHeight = 0.0;
        bool inHeightRange = false;
    };

    // RGBA bytes of one image, freed by what made them: the image decoder's own buffer, or `allocatePixels`.
    using PixelBuffer = std::unique_ptr<uint8_t, void (*)(void*)>;
    // Null when the bytes cannot be had.
    static PixelBuffer allocatePixels(size_t bytes);

    // `stateFlags` bit: the pick handler told the node of the hover or tap its last pick answered.
    static constexpr uint32_t PICK_PENDING = 1u << 27;
    static constexpr uint64_t NODE_FLAGS = (1ull << 16) | (1ull << 17);

    static StreetView* create(Tulm::Context* context);
    explicit StreetView(Tulm::Context* context);
    ~StreetView() override;

    // Ends every shot and the capture (reader, selection, records, shot views, image cache); keeps the screens,
    // callbacks, hit node, ranges and centre.
    void reset();

    // Shots, for the capture reader.
    Object* createShot();
    static void buildArrow(Object& shot, const filament::math::double3& position, const filament::math::double3& right,
                           const filament::math::double3& direction);
    void rebuildTimestampTable();
    // Takes the shot out of the node's set without ending it; false for null.
    bool removeShot(Object* shot);

    // Queries.
    const std::vector<Object*>* findFrame(int32_t timestampIndex) const;
    // The first selected shot (the current one), or null.
    Object* dataset() const;
    // The off-screen view of the first selected shot, or null.
    Tulm::Offscreen* currentFrame() const;
    const SelectionLists& selectedShots() const;
    const std::vector<Tulm::Offscreen*>& shotViews() const;
    Tulm::DrawListStyle& baseStyle();
    // Every shot, in the order of the last rebuild of the lists.
    const std::vector<Object*>& allShots() const;
    size_t shotCount() const { return shots.size(); }

    // Marks `count` shots selected; the lists follow at the next `updatePickables`, and the change stands only
    // when `pickPending` is set before the next update (see the class comment).
    void selectFrames(Object* const* selected, size_t count);
    void updatePickables();

    // Loads the capture file (the first load fixes the reader's path until the next reset).
    bool load(const std::string& path);
    bool isLoaded() const;
    // Whether the last `load` refused the file unread: HDF5 crashes, hangs or leaks on it (a damaged file).
    bool wasRefused() const;
    // Reads the shot's image into its pixel buffer (made when it has none); true only when it was read.
    bool loadShotImage(Object& shot);
    void touchImageCache(Object& shot);
    size_t imageCacheSize() const;
    size_t imageCacheCapacity() const;

    // The marker of `shot` in a view with this view and projection, through the node's world transform.
    Placement placeMarker(const Object& shot, const filament::math::mat4& view,
                          const filament::math::mat4& projection) const;
    bool isShotInRange(const Object& shot, const Tulm::Screen& screen) const;

    // Node operations.
    void clear() override;
    void accept(Tulm::SceneVisitor& visitor, float dt) override;
    void update() override;
    uint32_t contentChecksum(uint32_t seed) override;
    ScreenRect screenBounds(const filament::math::mat4& toScreen, const filament::math::mat4* box) const override;
    bool pick(Tulm::PickQuery& query, const filament::math::mat4* box, float* distance) override;
    bool handleEvent(uint32_t bits, Tulm::PickContext& context) override;

    tsl::ordered_set<Object*> shots;
    tsl::ordered_map<int32_t, std::vector<Object*>> timestampTable;
    tsl::ordered_set<Tulm::Screen*> screens;
    // Named as the result of a tap on a shot; the owner sets the node it parents the street view under.
    Tulm::Node* hitNode = nullptr;
    // The vertical interval (world y) in which markers show and can be picked.
    filament::math::float2 heightRange{-9.999999933815813e36f, 9.999999933815813e36f};
    // The smallest and largest share of the viewport width one unit of a marker spans.
    filament::math::float2 markerSizeRange{0.02f, 0.05f};
    std::function<void(int, Tulm::DrawListStyle&)> styleCallback;
    std::function<int(StreetView*)> tagCallback;
    std::function<int(StreetView*)> activeTagCallback;
    uint32_t stateFlags = 13;
    int32_t objectCounter = 0;
    std::unique_ptr<Internal> internal;
    // The centre of the shot positions, in the node's frame.
    filament::math::double3 center{0.0};

private:
    // Owns every shot made since the last reset, `removeShot`'s included; `shots` is the node's view of them.
    std::vector<std::unique_ptr<Object>> ownedShots;

    void destroyShots();
    void rebuildLists();
    void syncInteraction();
    void updateShotCameras();
    void drawScreen(Tulm::DrawList& drawList, const Tulm::Impl::Frustum& frustum, Tulm::Screen& screen);
    void drawShot(Object& shot, const MarkerParams& params);
    void pushTagStyle(int tag);
    void popTagStyle();
    // Places the shot's pick shapes as its marker is placed in a view.
    static void placePickShapes(Object& shot, const filament::math::mat4& worldMarker);
};

} // namespace Tulm::Studio
