#pragma once

#include "Tulm/Input/InputReceiver.h"
#include "Tulm/UI/ClickTiming.h"

#include <utils/Entity.h>

#include <cstdint>
#include <vector>

struct ImGuiContext;
struct ImDrawList;
struct ImDrawCmd;
struct ImDrawVert;

namespace filament {
class IndexBuffer;
class Material;
class MaterialInstance;
class Texture;
class VertexBuffer;
} // namespace filament

namespace Tulm {

class Context;
class InputManager;
struct InputState;

namespace UI {

class ScreenUI;

using DrawCallback = void (*)(const ImDrawList*, const ImDrawCmd*);

// Draw-list callbacks that the conversion handles itself. CallbackRevision: the callback data, read as a signed
// 32-bit value n (the pointer value itself), bumps the revision (n = -1), sets it (any other n but 0) or does
// nothing (0), which changes the signature. CallbackOverrideMaterial: the callback data is a material instance that
// replaces the per-command instances from this command on, across frames, until one with null data.
inline const DrawCallback CallbackRevision = reinterpret_cast<DrawCallback>(intptr_t(-3));
inline const DrawCallback CallbackOverrideMaterial = reinterpret_cast<DrawCallback>(intptr_t(-2));

// One UI context together with the renderer objects that draw it: it feeds a screen's input into the context,
// begins and ends the UI frame, and turns the frame's draw data into one renderable with one primitive per draw
// command. All commands of all draw lists share one vertex and one 32-bit index buffer, which only grow; material
// instances are pooled by primitive index. Every instance shares the process's font atlas, and per engine one
// atlas texture and one UI material, made by the first instance of that engine and never destroyed by an
// instance. Main thread only (the buffer release callbacks come from the renderer's thread).
class InstanceUI : public InputReceiver {
public:
    explicit InstanceUI(Context* context);
    ~InstanceUI() override;
    InstanceUI(const InstanceUI&) = delete;
    InstanceUI& operator=(const InstanceUI&) = delete;

    // Points the instance at the engine's current input state; always true.
    bool receive(InputHandler& from, const InputState& state, float dt) override;
    // Converts the current draw data into the renderable and the signature.
    virtual void renderDrawData();

    ImGuiContext* makeCurrent();
    void setSetClipboardTextFn(void (*fn)(void* userData, const char* text));
    void setGetClipboardTextFn(const char* (*fn)(void* userData));

    // The instance's context must be current for these four.
    void feedInput(ScreenUI* screen);
    // At most once per engine frame, until `finishFrame`.
    void newFrame(float width, float height, float scaleX, float scaleY, float deltaTime);
    void endFrame();
    void finishFrame();

    uint32_t signature() const { return state.signature; }
    int32_t revision() const { return state.revision; }
    bool wantCaptureMouse() const;
    bool wantCaptureKeyboard() const;
    bool isWithinFrame() const;
    // Window pixels (y up) to UI coordinates (y down).
    void toUIPosition(float& x, float& y) const;

    ImGuiContext* uiContext() const { return state.uiContext; }
    utils::Entity entity() const { return renderEntity; }
    // The staged vertices and merged indices of the last conversion.
    const ImDrawVert* stagedVertices() const;
    uint64_t stagedVertexCount() const { return state.vertexCount; }
    const uint32_t* stagedIndices() const;
    uint64_t stagedIndexCount() const { return state.indexCount; }
    filament::MaterialInstance* materialInstance(size_t k) const { return k < pool.size() ? pool[k] : nullptr; }
    filament::Texture* atlasTexture() const { return atlas; }

    // Framebuffer pixels, y down from the display's top left; empty when right <= left or bottom <= top.
    struct Area {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        bool empty() const { return right <= left || bottom <= top; }
    };
    // When on, the conversion also finds the whole pixels the frame's vertices cover (`drawnArea`) and gives the
    // scissors relative to that area's bottom-left corner, for a view that renders that area alone.
    void setDrawnAreaOnly(bool on) { areaOnly = on; }
    bool drawnAreaOnly() const { return areaOnly; }
    const Area& drawnArea() const { return state.area; }

    uint32_t frameFlags = 0;
    static constexpr uint32_t FRAME_BEGUN = 0x1;

    // Staging memory, shared with the renderer while an upload of it is pending.
    struct Staging;

    // Before the first instance: when on, it builds the atlas without the large (CJK) faces, which is quick, and a
    // worker thread builds the whole atlas, which the first frame after it is done takes in; text in those faces
    // shows the fallback glyph until then. Off by default: the first instance builds the whole atlas.
    static void deferLargeFaces(bool defer);
    // Whether the atlas has every face's glyphs (false before the first instance too).
    static bool hasAllFaces();
    // Blocks until the whole atlas is built; the next frame of any instance takes it in.
    static void waitForAllFaces();

private:
    struct RenderState {
        Staging* vertices = nullptr;
        uint64_t vertexCount = 0;
        Staging* indices = nullptr;
        uint64_t indexCount = 0;
        uint32_t signature = 0;
        int32_t revision = 0;
        ImGuiContext* uiContext = nullptr;
        filament::MaterialInstance* overrideMaterial = nullptr;
        Area area;
    };

    // Tells the input manager the state came from when a text field takes the keyboard.
    void noteTextField();
    void applyStyle();
    void attachSharedObjects();
    // Uploads the atlas anew for this instance's engine when the atlas's layout changed since its texture.
    void syncAtlasTexture();

    Context* context;
    RenderState state;
    const InputState* input = nullptr;
    InputManager* inputSource = nullptr;
    ClickTiming clicks;
    bool areaOnly = false;

    // Renderer objects of this instance; the material and the atlas texture are shared and never destroyed here.
    utils::Entity renderEntity;
    filament::VertexBuffer* vertexBuffer = nullptr;
    filament::IndexBuffer* indexBuffer = nullptr;
    uint32_t vertexCapacity = 0;
    uint32_t indexCapacity = 0;
    // The staging blocks this instance holds a reference to; the current ones are among them.
    std::vector<Staging*> vertexRing;
    std::vector<Staging*> indexRing;
    std::vector<filament::MaterialInstance*> pool;
    filament::Material* material = nullptr;
    filament::Texture* atlas = nullptr;
};

} // namespace UI
} // namespace Tulm
