#pragma once

#include "Tulm/Carto/PanelVertex.h"
#include "Tulm/Resource/RenderableBundle.h"
#include "Tulm/Scene/Node.h"

#include <math/vec4.h>
#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace filament {
class MaterialInstance;
}

namespace Tulm {
class Font;
class Resource;
class TweenComponent;
} // namespace Tulm

namespace Tulm::Carto {

// A signboard in the 3D view: a frame image (a built-in one of the panel type, or a frame texture of the
// project) behind the style's texts and images, an optional header strip above it, optionally the text again
// facing backwards, and two short scale animations. The panel type (200 to 207) picks one of the built-in styles
// and frame images. Setters only record what changed; the next `accept` rebuilds the mesh and the materials.
//
// Main thread only: the scene visitor, the owner's setters and the tween updates all run in the frame loop.
class InfoPanel : public Node {
public:
    // Dirty bits and the registered bit of `getFlags`.
    static constexpr uint32_t FRAME_CHANGED = 0x001;
    static constexpr uint32_t STYLE_CHANGED = 0x002;
    static constexpr uint32_t TEXT_CHANGED = 0x004;
    static constexpr uint32_t IMAGE_CHANGED = 0x008;
    static constexpr uint32_t SIZE_CHANGED = 0x010;
    static constexpr uint32_t ROUNDED_BORDER_CHANGED = 0x020;
    static constexpr uint32_t USE_FRAME_CHANGED = 0x040;
    static constexpr uint32_t BACK_TEXTURE_CHANGED = 0x080;
    static constexpr uint32_t FRAME_TEXTURE_CHANGED = 0x100;
    static constexpr uint32_t DIRTY = 0x1FF;
    static constexpr uint32_t REGISTERED = 0x200;

    // The line spacing, letter spacing and depth the panel lays its texts out with.
    static constexpr float LINE_SPACING = 0.0f;
    static constexpr float LETTER_SPACING = -0.25f;
    static constexpr float TEXT_Z = 0.01f;

    struct FrameImageDescriptor {
        int32_t id;
        const uint8_t* data;
        uint32_t size;
        int32_t textureType;
    };

    struct TextSlot {
        Context* context;
        filament::MaterialInstance* material;
        std::string text;
        float fontSize;
        filament::math::float4 color;
        uint8_t alignH;
        uint8_t alignV;
    };

    // A picture: an image slot, the header strip or the frame layer. `owned`: the slot destroys the resource when
    // it lets it go.
    struct PictureSlot {
        Context* context;
        filament::MaterialInstance* material;
        std::string path;
        Resource* resource;
        bool owned;
    };

    static InfoPanel* create(Context* context);
    ~InfoPanel() override;

    // Registers the built-in frame images (200 to 207) into the context of the first call, then reads the
    // built-in style sheet into the process's style table. Called once, when the AR content starts.
    static void loadStyles(Context* context);
    // A new frame image, or a changed one: the panels drawing with an image of another data pointer rebuild.
    static void registerFrameImage(Context* context, const FrameImageDescriptor& descriptor);
    static void unregisterFrameImage(Context* context, int id);
    static void clearFrameImages(Context* context);

    // Appends the frame mesh of `type` for a panel of W x H metres; `b` is the vertex list's size at the call.
    static void buildFrameMesh(int type, PanelVertices& vertices, PanelIndices& indices, uint32_t b,
                               uint32_t& vertexCount, uint32_t& indexCount, float width, float height);
    // Lays [begin, end) out with `font` in metres and appends it; `box` comes in as the text box and goes out as
    // the size the text used. `alignment`: horizontal code in the low byte (0 left, 1 centre, 2 right), vertical
    // in the high byte (0 top, 1 middle, 2 bottom).
    static void layoutText(const Font& font, PanelVertices& vertices, PanelIndices& indices, uint32_t& vertexCount,
                           uint32_t& indexCount, float box[2], const float imageSize[2], uint32_t textToImage,
                           float fontSize, float lineSpacing, float letterSpacing, float z, float top, float right,
                           float bottom, float left, uint16_t alignment, const char* begin, const char* end);

    void setStyle(int type);
    void setText(const std::string& text, int index);
    void setTextSize(int index, float size);
    // Sets the slot material's colour at once (premultiplied sRGB); no rebuild.
    void setFillColor(const filament::math::float4& rgba, int index);
    void setImageFile(const std::string& path, int index);
    void setImageData(const void* data, size_t size, int index, bool owned);
    // The panel never owns a resource given here; `owned` only decides whether the same resource again changes
    // anything.
    void setImage(Resource* resource, int index, bool owned);
    // The header strip above the panel; null, an empty path or no data removes it.
    void setFrameTexture(Resource* resource, bool owned);
    void setFrameTextureFile(const std::string& path);
    void setFrameTextureData(const void* data, size_t size, bool owned);
    // A frame texture of the project in place of the type's frame image; null, an empty path or no data removes it.
    void setBackTexture(Resource* resource, bool owned);
    void setBackTextureFile(const std::string& path);
    void setBackTextureData(const void* data, size_t size, bool owned);
    void setUseFrame(bool use);
    void setUseRoundedBorder(bool use);
    // Applies what the setters recorded now (style, layout, materials, pictures) instead of at the next visit.
    void refresh();

    // "Idle", "Appearance", "Looping", "Disappearance"; `mode` is the tween's repeat mode (0 once, 1 loop, 2
    // ping-pong).
    void play(const std::string& name, uint8_t mode);
    static void animationNames(std::vector<std::string>& names);

    const utils::Entity* renderables() const override;
    size_t renderableCount() const override;
    void accept(SceneVisitor& visitor, float dt) override;
    uint32_t contentChecksum(uint32_t seed) override;
    Bounds localBounds() const override { return bounds; }

    int getType() const { return type; }
    uint32_t getFlags() const { return panelFlags; }
    const float* getSize() const { return size; }
    const float* getSizeMax() const { return sizeMax; }
    const float* getBorder() const { return border; }
    uint8_t getTextToImage() const { return textToImage; }
    uint8_t getAnchorH() const { return anchorH; }
    uint8_t getAnchorV() const { return anchorV; }
    bool getDrawBackface() const { return drawBackface; }
    bool getUseFrame() const { return useFrame; }
    bool getUseRoundedBorder() const { return useRoundedBorder; }
    const std::vector<TextSlot*>& getTextSlots() const { return texts; }
    const std::vector<PictureSlot*>& getImageSlots() const { return images; }
    const PictureSlot* getHeaderLayer() const { return header; }
    const PictureSlot* getFrameLayer() const { return frameLayer; }
    // The entity that carries the panel's renderable (and the animations' scale).
    utils::Entity getRenderableEntity() const { return drawable.entity; }
    filament::MaterialInstance* getFrameMaterial() const { return drawable.materialInstance; }
    // The mesh of the last rebuild, before it went to the engine, and the panel size it had.
    const PanelVertices& builtVertices() const { return vertices; }
    const PanelIndices& builtIndices() const { return indices; }
    float builtWidth() const { return panelWidth; }
    float builtHeight() const { return panelHeight; }
    TweenComponent* getAnimation() const { return animation; }

private:
    friend class InfoPanelSharedData;

    explicit InfoPanel(Context* context);

    void applyStyle();
    void registerWithFrame();
    // Takes the drawable down (off its buffers) and clears the registered bit.
    void unregister();
    void rebuild();
    void applyMaterials(filament::Texture* frameTexture, int32_t frameTextureType, bool headerDrawn,
                        float imageWidth, float imageHeight);
    void buildRenderable(bool headerDrawn, uint32_t textIndexStart, uint32_t textIndexCount,
                         uint32_t frameIndexStart, uint32_t frameIndexCount, uint32_t headerIndexStart);
    // The header strip and the frame layer take their pictures alike; `bit` is the layer's dirty bit.
    void setLayer(PictureSlot*& layer, uint32_t bit, Resource* resource, bool owned);
    void setLayerFile(PictureSlot*& layer, uint32_t bit, const std::string& path);
    void setLayerData(PictureSlot*& layer, uint32_t bit, const void* data, size_t size);
    PictureSlot* newPicture();
    void deletePicture(PictureSlot* slot);
    // Decodes PNG bytes with the image loader (mipmaps, sRGB); null when there is none or they do not decode.
    Resource* decodePng(const void* data, size_t size) const;
    // Takes `resource` into the slot (destroying an owned one it replaces); true when the slot changed.
    static bool takeResource(PictureSlot& slot, Resource* resource, bool owned);
    void stopAnimation();
    // The renderable entity's local transform becomes diag(s, s, s, 1).
    void applyAnimationScale(float s);

    int32_t type = 201;
    RenderableBundle drawable;
    Bounds bounds{};
    uint32_t panelFlags = DIRTY;
    float size[2] = {1.0f, 1.0f};
    float sizeMax[2] = {64.0f, 64.0f};
    float border[4] = {0.3f, 0.3f, 0.3f, 0.3f};
    TweenComponent* animation = nullptr;
    uint32_t animationId = 0;
    PictureSlot* header = nullptr;
    PictureSlot* frameLayer = nullptr;
    std::vector<TextSlot*> texts;
    std::vector<PictureSlot*> images;
    uint8_t textToImage = 4;
    uint8_t anchorH = 1;
    uint8_t anchorV = 1;
    bool drawBackface = false;
    bool useRoundedBorder = true;
    bool useFrame = true;
    // Whether the entity carries a renderable now.
    bool built = false;
    uint32_t revision = 0;
    float panelWidth = 0.0f;
    float panelHeight = 0.0f;
    PanelVertices vertices;
    PanelIndices indices;
};

} // namespace Tulm::Carto
