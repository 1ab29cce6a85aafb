#include "Tulm/UI/InstanceUI.h"

#include "EmbeddedResources.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/InputState.h"
#include "Tulm/Input/KeyCodes.h"
#include "Tulm/UI/EvenAtlasHeight.h"
#include "Tulm/UI/FontAtlasBuild.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/ScreenUI.h"
#include "Tulm/UI/StyleExtension.h"
#include "Tulm/UI/WideGlyphQuads.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/VertexBuffer.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <unordered_map>

namespace Tulm::UI {

static_assert(sizeof(ImDrawVert) == 20, "the vertex layout is the UI library's own 20-byte vertex");

// A staging array shared with the renderer while an upload of it is pending: the instance holds one reference and
// every upload one more, so a frame never overwrites bytes the driver has not read yet.
struct InstanceUI::Staging {
    std::atomic<int> refs{1};
    uint64_t capacity = 0; // bytes
    std::unique_ptr<uint8_t[]> bytes;

    static void release(Staging* s) {
        if (s && s->refs.fetch_sub(1) == 1) {
            std::unique_ptr<Staging> gone(s);
        }
    }
    static void uploaded(void*, size_t, void* user) { release(static_cast<Staging*>(user)); }
};

namespace {

// The process's font atlas. Its coverage (one byte a pixel) goes to the engine that uploads it and is not kept:
// an engine made later has the atlas build it again from the same input, which gives the same layout. Sampled as
// (a, a, a, a): the premultiplied white that the UI material expects. With the large faces deferred, the first
// build leaves them out and a worker builds the whole atlas, which the first frame after it is done takes in.
struct SharedAtlas {
    ImFontAtlas* atlas = nullptr;
    // Counts the layouts the atlas has had: an engine whose texture is of an older one uploads again.
    uint32_t layout = 0;
    // The coverage of the last build of ours, until an engine uploads it.
    std::unique_ptr<uint8_t[]> pixels;
    int width = 0;
    int height = 0; // the texture's, which may be a row more than the pixels have
    int rows = 0;
    bool deferLargeFaces = false;
    // The whole build, while a worker makes it.
    std::future<std::unique_ptr<FontAtlasBuild>> whole;
};
SharedAtlas& sharedAtlas() {
    static SharedAtlas shared;
    return shared;
}

// The UI material and atlas texture of one engine. Valid while the context's registry holds the material: a new
// context at the address of a destroyed one has no "::ui_blit" yet and builds its own.
struct EngineObjects {
    filament::Material* material = nullptr;
    filament::Texture* texture = nullptr;
    uint32_t layout = 0;
};

// Every instance alive, so that a new atlas texture reaches all the instances of its engine.
std::vector<InstanceUI*>& liveInstances() {
    static std::vector<InstanceUI*> live;
    return live;
}
std::unordered_map<const Context*, EngineObjects>& engineObjects() {
    static std::unordered_map<const Context*, EngineObjects> table;
    return table;
}

constexpr const char* kMaterialName = "::ui_blit";

// The Latin-face loader: 0x20 asks for the bold face and is not a builder flag.
constexpr unsigned int kBoldFace = 0x20;

// Glyphs are rasterised at the size the UI draws them: the linear sampler then reads every texel a glyph has.
// They are oversampled across, where text moves by fractions of a pixel, and down where a face needs it.
struct FontSource {
    float glyphOffsetY = 0.0f; // whole pixels, so that the glyph's rows stay on the screen's
    float fixedAdvance = 0.0f; // both the least and the most advance, when above 0
    int faceIndex = 0;         // within a font collection
    int oversampleH = 2;
    int oversampleV = 2;
    bool merge = false;
};

ImFont* addFont(ImFontAtlas* atlas, const char* file, const char* name, float size, const ImWchar* ranges,
                unsigned int flags = 0, const FontSource& source = {}) {
    auto bytes = EmbeddedResources::find(file);
    if (bytes.empty()) {
        Logger::warn("InstanceUI::InstanceUI() -> missing font : {}", file);
        return nullptr;
    }
    ImFontConfig config;
    // Handed over as owned, so the atlas keeps the pointer instead of a heap copy of the face (the CJK collection
    // alone is tens of MiB a copy); taken back below, so the atlas never frees the embedded bytes.
    config.FontDataOwnedByAtlas = true;
    config.OversampleH = source.oversampleH;
    config.OversampleV = source.oversampleV;
    config.FontBuilderFlags = flags & ~kBoldFace;
    config.FontNo = source.faceIndex;
    config.MergeMode = source.merge;
    config.GlyphOffset.y = source.glyphOffsetY;
    if (source.fixedAdvance > 0.0f) {
        config.GlyphMinAdvanceX = config.GlyphMaxAdvanceX = source.fixedAdvance;
    }
    std::snprintf(config.Name, sizeof(config.Name), "%s", name);
    ImFont* font =
        atlas->AddFontFromMemoryTTF(const_cast<uint8_t*>(bytes.data()), int(bytes.size()), size, &config, ranges);
    if (!atlas->ConfigData.empty() && atlas->ConfigData.back().FontData == bytes.data()) {
        atlas->ConfigData.back().FontDataOwnedByAtlas = false;
    }
    return font;
}

// Glyph ranges built from the embedded character lists; callers keep them for the process (the atlas reads them
// when it builds).
ImVector<ImWchar> rangesOf(std::initializer_list<const char*> lists) {
    ImVector<ImWchar> ranges;
    ImFontGlyphRangesBuilder builder;
    for (const char* list : lists) {
        auto bytes = EmbeddedResources::find(list);
        if (!bytes.empty()) {
            const char* text = reinterpret_cast<const char*>(bytes.data());
            builder.AddText(text, text + bytes.size());
        }
    }
    builder.BuildRanges(&ranges);
    return ranges;
}

// Every named icon's code point, for the icon faces to take what they have of them.
ImVector<ImWchar> namedIconRanges() {
    ImFontGlyphRangesBuilder builder;
    for (const auto& icon : Icons::kAll) {
        builder.AddChar(ImWchar(icon.codePoint));
    }
    ImVector<ImWchar> ranges;
    builder.BuildRanges(&ranges);
    return ranges;
}

// The CJK collection (fonts-noto-cjk): its Korean face for Hangul and kana, its Simplified Chinese face for the
// ideographs. The icon fonts are Material Icons (fonts-material-design-icons-iconfont) and Remix Icon (npm package
// remixicon).
constexpr const char* kCjkFace = "fonts/NotoSansCJK-Regular.ttc";
constexpr int kCjkKorean = 1;
constexpr int kCjkChinese = 2;
constexpr const char* kIconFace = "fonts/MaterialIcons-Regular.ttf";
constexpr const char* kRemixIconFace = "fonts/remixicon.ttf";
constexpr const char* kLatinFace = "fonts/NotoSans-Regular.ttf";
constexpr const char* kRobotoBold = "fonts/Roboto-Bold.ttf";
constexpr const char* kRobotoThin = "fonts/Roboto-Thin.ttf";

// Whole ranges of both icon fonts, beside the named icons the UI draws.
constexpr ImWchar kMaterialIconRange[] = {0xE15D, 0xEA13, 0};
constexpr ImWchar kRemixIconRange[] = {0xEC54, 0xECA1, 0};

// The CJK collection's thousands of glyphs and the icon fonts' whole ranges are most of the atlas's build: the
// sign-in landing shows none of them (its icons are among the named ones).
bool isLargeFace(const ImFontConfig& config) {
    return config.FontData == EmbeddedResources::find(kCjkFace).data() || config.GlyphRanges == kMaterialIconRange ||
           config.GlyphRanges == kRemixIconRange;
}

// The text face of the sizes "Default" and "Default-small" (d = -1, -3): Latin, then Hangul and kana, the
// ideographs one size up and the icons of both icon fonts at a fixed advance, merged into one font.
void addTextFont(ImFontAtlas* atlas, const char* name, int d) {
    static const ImVector<ImWchar> korean = rangesOf({"text/korean.txt", "text/kana.txt"});
    static const ImVector<ImWchar> ideographs = rangesOf({"text/ideographs.txt"});
    static const ImVector<ImWchar> named = namedIconRanges();
    const float size = float(14 + d);
    if (!addFont(atlas, kLatinFace, name, size, atlas->GetGlyphRangesDefault())) {
        return;
    }
    // Thousands of CJK glyphs: oversampling them down too would double the atlas.
    FontSource merged;
    merged.merge = true;
    merged.oversampleH = 2;
    merged.oversampleV = 1;
    merged.faceIndex = kCjkKorean;
    addFont(atlas, kCjkFace, name, size, korean.Data, 0, merged);
    merged.faceIndex = kCjkChinese;
    merged.glyphOffsetY = -1.0f;
    addFont(atlas, kCjkFace, name, float(15 + d), ideographs.Data, 0, merged);
    FontSource icon;
    icon.merge = true;
    icon.oversampleV = 1;
    icon.fixedAdvance = size;
    const float materialOffsetY = std::round(3.0f * (float(d) / 14.0f + 1.0f));
    // Remix Icon is drawn two sizes smaller than the text, on the same advance.
    const float remixOffsetY = std::round(float(d) / 12.0f + 1.0f);
    const float remixSize = float(12 + d);
    // The first face that has a glyph keeps it: the named icons come from Remix Icon where it has them, as in the
    // draw lists' icon font, even inside the Material range below (U+EA01 to U+EA13 are in both).
    icon.glyphOffsetY = remixOffsetY;
    addFont(atlas, kRemixIconFace, name, remixSize, named.Data, 0, icon);
    icon.glyphOffsetY = materialOffsetY;
    addFont(atlas, kIconFace, name, size, kMaterialIconRange, 0, icon);
    icon.glyphOffsetY = remixOffsetY;
    addFont(atlas, kRemixIconFace, name, remixSize, kRemixIconRange, 0, icon);
    icon.glyphOffsetY = materialOffsetY;
    addFont(atlas, kIconFace, name, size, named.Data, 0, icon);
}

// Every font at its display size: "Default" 13, "Default-small" 11, "Default-medium" 20, "Default-large" 26. A
// face drawn at half the size it was rasterised at (the screen's pixel taking the linear blend of the two texels
// nearest its centre) loses the strokes that fall between them: Roboto Thin's bars and hairlines.
void addFonts(ImFontAtlas* atlas) {
    // As tall as the glyphs need, not the next power of two: the studio's atlas is 2048 x 2318, not 2048 x 4096.
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    const ImWchar* latin = atlas->GetGlyphRangesDefault();
    addTextFont(atlas, "Default", -1);
    addTextFont(atlas, "Default-small", -3);
    const auto latinFace = [&](const char* name, int d, unsigned int flags) {
        const char* file = (flags & kBoldFace) ? kRobotoBold : kRobotoThin;
        // The rasteriser flattens curves to a third of a texel: at one texel a pixel, Roboto Thin's round dot of
        // about a pixel would come out a diamond, a third lighter.
        FontSource fine;
        fine.oversampleH = fine.oversampleV = 4;
        addFont(atlas, file, name, float(14 + d), latin, flags, fine);
    };
    latinFace("Default-medium", 6, 0);
    latinFace("Default-large", 12, 0);
    if (atlas->Fonts.empty()) {
        atlas->AddFontDefault();
    }
}

void releaseExpandedAtlas(void* buffer, size_t, void*) {
    delete[] static_cast<uint8_t*>(buffer);
}

void releaseAtlasCoverage(void* buffer, size_t, void*) {
    ImGui::MemFree(buffer);
}

void releaseBuiltCoverage(void* buffer, size_t, void*) {
    delete[] static_cast<uint8_t*>(buffer);
}

// One byte a pixel, swizzled to (a, a, a, a); a driver without swizzles gets the same premultiplied white
// expanded to four bytes a pixel. Either way `pixels` (`rows` of them, the texture's rows below them cleared) pass to
// the upload, which frees them with `release`.
filament::Texture* makeAtlasTexture(filament::Engine& engine, uint8_t* pixels, int width, int rows, int height,
                                    filament::backend::BufferDescriptor::Callback release) {
    using filament::Texture;
    const size_t given = size_t(width) * size_t(rows);
    const size_t count = size_t(width) * size_t(height);
    const bool swizzled = Texture::isTextureSwizzleSupported(engine);
    Texture::Builder builder;
    builder.width(uint32_t(width))
        .height(uint32_t(height))
        .levels(2)
        .format(swizzled ? Texture::InternalFormat::R8 : Texture::InternalFormat::RGBA8)
        .sampler(Texture::Sampler::SAMPLER_2D);
    if (swizzled) {
        builder.swizzle(Texture::Swizzle::CHANNEL_0, Texture::Swizzle::CHANNEL_0, Texture::Swizzle::CHANNEL_0,
                        Texture::Swizzle::CHANNEL_0);
    }
    Texture* texture = builder.build(engine);
    if (swizzled) {
        texture->setImage(engine, 0, 0, 0, uint32_t(width), uint32_t(rows),
                          Texture::PixelBufferDescriptor(pixels, given, Texture::Format::R, Texture::Type::UBYTE,
                                                         release));
        if (height > rows) {
            const size_t rest = count - given;
            texture->setImage(engine, 0, 0, uint32_t(rows), uint32_t(width), uint32_t(height - rows),
                              Texture::PixelBufferDescriptor(new uint8_t[rest](), rest, Texture::Format::R,
                                                             Texture::Type::UBYTE, &releaseExpandedAtlas));
        }
    } else {
        auto* rgba = new uint8_t[count * 4]();
        for (size_t i = 0; i < given; ++i) {
            std::memset(rgba + i * 4, pixels[i], 4);
        }
        release(pixels, given, nullptr);
        texture->setImage(engine, 0,
                          Texture::PixelBufferDescriptor(rgba, count * 4, Texture::Format::RGBA, Texture::Type::UBYTE,
                                                         &releaseExpandedAtlas));
    }
    texture->generateMipmaps(engine);
    return texture;
}

// The faces the atlas was built from are read once (tens of MiB for the CJK collection): their pages go back to
// the system, which reads them again should the atlas be built anew.
void releaseFaces() {
    for (const char* face : {kLatinFace, kCjkFace, kIconFace, kRemixIconFace, kRobotoBold, kRobotoThin}) {
        EmbeddedResources::release(face);
    }
}

// The atlas without the large faces, built here and taken in at once, and the whole atlas left to a worker.
void buildWithoutLargeFaces(SharedAtlas& shared) {
    std::unique_ptr<FontAtlasBuild> first =
        FontAtlasBuild::prepare(*shared.atlas, [](const ImFontConfig& config) { return !isLargeFace(config); });
    std::unique_ptr<FontAtlasBuild> whole = FontAtlasBuild::prepare(*shared.atlas);
    if (!first->run() || !first->install(*shared.atlas)) {
        return;
    }
    shared.width = first->width();
    shared.rows = first->height();
    widenGlyphQuads(*shared.atlas, first->pixels(), shared.rows);
    shared.height = evenAtlasHeight(*shared.atlas);
    shared.pixels = first->takePixels();
    ++shared.layout;
    shared.whole = std::async(std::launch::async, [build = std::move(whole)]() mutable {
        // Behind the renderer's threads: on a machine of two cores the first frame's shaders and pixels come first,
        // and a busy machine still gives the build its share.
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
        build->run();
        return std::move(build);
    });
}

// Takes in the whole build once its worker is done (at once when told to wait), outside every UI frame.
void installWholeAtlas(bool wait) {
    SharedAtlas& shared = sharedAtlas();
    if (!shared.whole.valid() || !shared.atlas || shared.atlas->Locked) {
        return;
    }
    if (!wait && shared.whole.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return;
    }
    std::unique_ptr<FontAtlasBuild> build = shared.whole.get();
    if (!build || !build->install(*shared.atlas)) {
        Logger::warn("InstanceUI::newFrame() -> font atlas not built : {}", "the faces that were left out");
        return;
    }
    shared.width = build->width();
    shared.rows = build->height();
    widenGlyphQuads(*shared.atlas, build->pixels(), shared.rows);
    shared.height = evenAtlasHeight(*shared.atlas);
    shared.pixels = build->takePixels();
    ++shared.layout;
    Logger::debug("InstanceUI::newFrame() -> font atlas complete : {}x{}", shared.width, shared.height);
    releaseFaces();
}

filament::TextureSampler commandSampler() {
    return filament::TextureSampler(filament::TextureSampler::MinFilter::LINEAR,
                                    filament::TextureSampler::MagFilter::LINEAR,
                                    filament::TextureSampler::WrapMode::CLAMP_TO_EDGE);
}

// Staging blocks kept per instance: a frame takes one the renderer has finished reading, so the steady state
// allocates nothing and an upload still pending is never overwritten. When every block is still being read the
// oldest is left to the renderer (its upload frees it) and a new one takes its place.
constexpr size_t kStagingRing = 4;

// A block of the next power of two of the needed elements (at least 4); its bytes are not cleared, the frame
// writes every byte it uploads.
InstanceUI::Staging* newStaging(uint64_t neededBytes, uint64_t elementSize) {
    uint64_t elements = 4;
    while (elements * elementSize < neededBytes) {
        elements *= 2;
    }
    auto* s = new InstanceUI::Staging();
    s->capacity = elements * elementSize;
    s->bytes.reset(new uint8_t[s->capacity]);
    return s;
}

InstanceUI::Staging* takeStaging(std::vector<InstanceUI::Staging*>& ring, uint64_t neededBytes,
                                 uint64_t elementSize) {
    InstanceUI::Staging* idle = nullptr;
    for (InstanceUI::Staging* s : ring) {
        if (s->refs.load() == 1) {
            if (s->capacity >= neededBytes) {
                return s;
            }
            idle = idle ? idle : s;
        }
    }
    InstanceUI::Staging* next = newStaging(neededBytes, elementSize);
    if (!idle && ring.size() < kStagingRing) {
        ring.push_back(next);
        return next;
    }
    // An idle block that is too small, else the oldest one the renderer still reads, gives up its place.
    auto at = idle ? std::find(ring.begin(), ring.end(), idle) : ring.begin();
    InstanceUI::Staging::release(*at);
    ring.erase(at);
    ring.push_back(next);
    return next;
}

// Copies `count` 4-byte words and folds them into the running signature: four independent multiply-xor chains
// over 8-byte words, each step a bijection, so a change to any one word always changes the chain it falls in.
void copyAndHash(uint8_t* out, const uint8_t* in, size_t bytes, uint64_t (&lanes)[4]) {
    constexpr uint64_t K = 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    // The chains live in registers: stores through `out` (bytes) may alias anything, so lanes kept in memory would
    // be stored and reloaded at every step.
    uint64_t l0 = lanes[0], l1 = lanes[1], l2 = lanes[2], l3 = lanes[3];
    for (; i + 32 <= bytes; i += 32) {
        uint64_t w[4];
        std::memcpy(w, in + i, 32);
        std::memcpy(out + i, w, 32);
        l0 = (l0 ^ w[0]) * K;
        l1 = (l1 ^ w[1]) * K;
        l2 = (l2 ^ w[2]) * K;
        l3 = (l3 ^ w[3]) * K;
    }
    lanes[0] = l0;
    lanes[1] = l1;
    lanes[2] = l2;
    lanes[3] = l3;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t w;
        std::memcpy(&w, in + i, 8);
        std::memcpy(out + i, &w, 8);
        lanes[0] = (lanes[0] ^ w) * K;
    }
    for (; i < bytes; i += 4) {
        uint32_t w;
        std::memcpy(&w, in + i, 4);
        std::memcpy(out + i, &w, 4);
        lanes[1] = (lanes[1] ^ (uint64_t(w) | (uint64_t(1) << 40))) * K;
    }
}

// Blocks of 16 with no aliasing between the arrays, so the compiler widens them whatever its cost model.
void rebaseIndices(uint32_t* __restrict out, const ImDrawIdx* __restrict in, size_t count, uint32_t base) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        for (size_t k = 0; k < 16; ++k) {
            out[i + k] = base + in[i + k];
        }
    }
    for (; i < count; ++i) {
        out[i] = base + in[i];
    }
}

uint32_t foldSignature(const uint64_t (&lanes)[4], uint64_t vertexCount) {
    constexpr uint64_t K = 0x9E3779B97F4A7C15ull;
    uint64_t h = vertexCount * K;
    for (uint64_t lane : lanes) {
        h = (h ^ lane) * K;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    // 0 stands for a frame without vertices.
    return uint32_t(h) | 1u;
}

// The whole pixels that the frame's vertices reach, within the framebuffer.
InstanceUI::Area drawnAreaOf(const ImDrawData& data, int fbWidth, int fbHeight) {
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        for (const ImDrawVert& v : data.CmdLists[n]->VtxBuffer) {
            x0 = std::min(x0, v.pos.x);
            y0 = std::min(y0, v.pos.y);
            x1 = std::max(x1, v.pos.x);
            y1 = std::max(y1, v.pos.y);
        }
    }
    if (x1 < x0) {
        return {};
    }
    const ImVec2 s = data.FramebufferScale;
    InstanceUI::Area area;
    area.left = std::clamp(int32_t(std::floor(x0 * s.x)), 0, fbWidth);
    area.top = std::clamp(int32_t(std::floor(y0 * s.y)), 0, fbHeight);
    area.right = std::clamp(int32_t(std::ceil(x1 * s.x)), 0, fbWidth);
    area.bottom = std::clamp(int32_t(std::ceil(y1 * s.y)), 0, fbHeight);
    return area;
}

} // namespace

InstanceUI::InstanceUI(Context* context) : context(context) {
    renderEntity = context->getEntityManager()->create();

    SharedAtlas& shared = sharedAtlas();
    state.uiContext = ImGui::CreateContext(shared.atlas);
    ImGui::SetCurrentContext(state.uiContext);
    applyStyle();

    ImGuiIO& io = ImGui::GetIO();
    // The fonts are rasterised at their display size.
    io.FontGlobalScale = 1.0f;
    // Draw lists may pass 65,536 vertices: their commands then carry vertex offsets, which the conversion adds.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.BackendRendererName = "Tulm::UI::InstanceUI";
    if (!shared.atlas) {
        shared.atlas = io.Fonts;
        state.uiContext->FontAtlasOwnedByContext = false;
        addFonts(shared.atlas);
        if (shared.deferLargeFaces) {
            buildWithoutLargeFaces(shared);
        }
    }
    liveInstances().push_back(this);
    attachSharedObjects();

    static const std::pair<ImGuiKey_, int> keys[] = {
        {ImGuiKey_Tab, 43},      {ImGuiKey_LeftArrow, 80}, {ImGuiKey_RightArrow, 79}, {ImGuiKey_UpArrow, 82},
        {ImGuiKey_DownArrow, 81}, {ImGuiKey_PageUp, 75},    {ImGuiKey_PageDown, 78},   {ImGuiKey_Home, 74},
        {ImGuiKey_End, 77},      {ImGuiKey_Insert, 73},    {ImGuiKey_Delete, 76},     {ImGuiKey_Backspace, 42},
        {ImGuiKey_Space, 44},    {ImGuiKey_Enter, 40},     {ImGuiKey_Escape, 41},     {ImGuiKey_A, 4},
        {ImGuiKey_C, 6},         {ImGuiKey_V, 25},         {ImGuiKey_X, 27},          {ImGuiKey_Y, 28},
        {ImGuiKey_Z, 29}};
    for (const auto& [key, code] : keys) {
        io.KeyMap[key] = code;
    }
    // The application shell loads and saves the layout file itself.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
}

InstanceUI::~InstanceUI() {
    auto& live = liveInstances();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    StyleExtension::forget(state.uiContext);
    ImGui::DestroyContext(state.uiContext);
    state.uiContext = nullptr;
    for (auto* ring : {&vertexRing, &indexRing}) {
        for (Staging* s : *ring) {
            Staging::release(s);
        }
        ring->clear();
    }
    state.vertices = state.indices = nullptr;

    filament::Engine* engine = context->getEngine();
    engine->getRenderableManager().destroy(renderEntity);
    for (filament::MaterialInstance* instance : pool) {
        engine->destroy(instance);
    }
    if (vertexBuffer) {
        engine->destroy(vertexBuffer);
    }
    if (indexBuffer) {
        engine->destroy(indexBuffer);
    }
    context->getEntityManager()->destroy(renderEntity);
}

void InstanceUI::applyStyle() {
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowPadding = ImVec2(4, 4);
    s.WindowRounding = s.WindowBorderSize = 0;
    s.ChildRounding = s.ChildBorderSize = s.PopupRounding = s.PopupBorderSize = 0;
    s.FramePadding = ImVec2(4, 6);
    s.FrameRounding = s.FrameBorderSize = 0;
    s.ItemSpacing = ImVec2(2, 4);
    s.ItemInnerSpacing = ImVec2(2, 4);
    s.CellPadding = ImVec2(0, 0);
    s.IndentSpacing = 16;
    s.ScrollbarSize = 10;
    s.ScrollbarRounding = 0;
    s.GrabMinSize = 2;
    s.GrabRounding = 0;
    s.TabRounding = s.TabBorderSize = 0;
    StyleExtension::setTitleBarHeight(state.uiContext, 28);

    ImVec4* c = s.Colors;
    const ImVec4 text(0.9f, 0.9f, 0.9f, 1.0f);
    c[ImGuiCol_Text] = text;
    c[ImGuiCol_TextDisabled] = ImVec4(0.9f, 0.9f, 0.9f, 0.5f);
    c[ImGuiCol_WindowBg] = c[ImGuiCol_PopupBg] = ImVec4(0.08f, 0.08f, 0.08f, 1.0f);
    c[ImGuiCol_ChildBg] = c[ImGuiCol_TabActive] = c[ImGuiCol_TabUnfocusedActive] = c[ImGuiCol_TableHeaderBg] =
        ImVec4(0.16f, 0.16f, 0.16f, 1.0f);
    c[ImGuiCol_Border] = c[ImGuiCol_TableBorderStrong] = c[ImGuiCol_TableBorderLight] = ImVec4(0, 0, 0, 0.24f);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    // The two docking colours of the specified library do not exist in this one.
    c[ImGuiCol_FrameBg] = c[ImGuiCol_ScrollbarGrab] = c[ImGuiCol_Button] = c[ImGuiCol_HeaderHovered] =
        c[ImGuiCol_TableRowBgAlt] = ImVec4(0.24f, 0.24f, 0.24f, 1.0f);
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_ScrollbarGrabActive] = c[ImGuiCol_HeaderActive] =
        ImVec4(0.36f, 0.36f, 0.36f, 1.0f);
    c[ImGuiCol_FrameBgActive] = ImVec4(0.44f, 0.44f, 0.44f, 1.0f);
    c[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.3f, 0.3f, 0.3f, 1.0f);
    c[ImGuiCol_TitleBg] = ImVec4(0.1f, 0.1f, 0.1f, 0.75f);
    c[ImGuiCol_TitleBgActive] = ImVec4(0.1f, 0.1f, 0.1f, 1.0f);
    c[ImGuiCol_TitleBgCollapsed] = ImVec4(0.1f, 0.1f, 0.1f, 0.5f);
    c[ImGuiCol_MenuBarBg] = c[ImGuiCol_Header] = c[ImGuiCol_TabHovered] = ImVec4(0.2f, 0.2f, 0.2f, 1.0f);
    c[ImGuiCol_Tab] = c[ImGuiCol_TabUnfocused] = ImVec4(0.12f, 0.12f, 0.12f, 1.0f);
    c[ImGuiCol_TableRowBg] = ImVec4(0.21f, 0.21f, 0.21f, 1.0f);
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0.08f);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_SliderGrab] = c[ImGuiCol_ButtonHovered] = c[ImGuiCol_NavHighlight] =
        ImVec4(0.24f, 0.7f, 1.0f, 1.0f);
    c[ImGuiCol_SliderGrabActive] = c[ImGuiCol_ButtonActive] = ImVec4(0.44f, 0.76f, 1.0f, 1.0f);
    c[ImGuiCol_TextSelectedBg] = ImVec4(0.24f, 0.7f, 1.0f, 0.44f);
    c[ImGuiCol_Separator] = c[ImGuiCol_ResizeGrip] = ImVec4(0, 0, 0, 0.16f);
    c[ImGuiCol_SeparatorHovered] = c[ImGuiCol_ResizeGripHovered] = ImVec4(1, 1, 1, 0.16f);
    c[ImGuiCol_SeparatorActive] = c[ImGuiCol_ResizeGripActive] = ImVec4(1, 1, 1, 0.2f);
    c[ImGuiCol_PlotLines] = ImVec4(0.7f, 0.7f, 0.7f, 1.0f);
    c[ImGuiCol_PlotLinesHovered] = ImVec4(1.0f, 0.43f, 0.36f, 1.0f);
    c[ImGuiCol_PlotHistogram] = ImVec4(0.9f, 0.7f, 0.0f, 1.0f);
    c[ImGuiCol_PlotHistogramHovered] = ImVec4(1.0f, 0.6f, 0.0f, 1.0f);
    c[ImGuiCol_DragDropTarget] = ImVec4(1, 1, 0, 0.9f);
    c[ImGuiCol_NavWindowingHighlight] = ImVec4(1, 1, 1, 0.76f);
    c[ImGuiCol_NavWindowingDimBg] = ImVec4(0.8f, 0.8f, 0.8f, 0.24f);
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0.8f, 0.8f, 0.8f, 0.5f);
}

void InstanceUI::attachSharedObjects() {
    filament::Engine* engine = context->getEngine();
    EngineObjects& objects = engineObjects()[context];
    if (filament::Material* registered = context->findMaterial(kMaterialName)) {
        objects.material = registered;
    } else {
        objects = EngineObjects();
        auto bytes = EmbeddedResources::find("materials/ui_blit.filamat");
        if (bytes.empty()) {
            Logger::warn("InstanceUI::InstanceUI() -> missing material package : {}", "materials/ui_blit.filamat");
        } else {
            objects.material = filament::Material::Builder().package(bytes.data(), bytes.size()).build(*engine);
        }
        if (objects.material) {
            context->registerMaterial(kMaterialName, objects.material);
        }
    }
    material = objects.material;
    syncAtlasTexture();
}

void InstanceUI::syncAtlasTexture() {
    SharedAtlas& shared = sharedAtlas();
    EngineObjects& objects = engineObjects()[context];
    if (!shared.atlas || (objects.texture && objects.layout == shared.layout)) {
        atlas = objects.texture;
        return;
    }
    // Without the last build's pixels the atlas builds again, whole: an engine made while the worker still builds
    // waits for it, so that every engine shows one layout.
    if (!shared.pixels) {
        installWholeAtlas(true);
    }
    filament::Engine& engine = *context->getEngine();
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, rows = 0;
    filament::backend::BufferDescriptor::Callback release = &releaseBuiltCoverage;
    if (shared.pixels) {
        pixels = shared.pixels.release();
        width = shared.width;
        height = shared.height;
        rows = shared.rows;
    } else {
        unsigned char* built = nullptr;
        shared.atlas->GetTexDataAsAlpha8(&built, &width, &rows);
        widenGlyphQuads(*shared.atlas, built, rows);
        height = evenAtlasHeight(*shared.atlas);
        // The buffer passes to the upload: the atlas must neither free it nor hand it out again.
        pixels = built;
        shared.atlas->TexPixelsAlpha8 = nullptr;
        shared.atlas->ClearTexData();
        release = &releaseAtlasCoverage;
    }
    if (!pixels || width <= 0 || height <= 0) {
        Logger::warn("InstanceUI::InstanceUI() -> font atlas not built : {}x{}", width, height);
        atlas = objects.texture;
        return;
    }
    filament::Texture* old = objects.texture;
    objects.texture = makeAtlasTexture(engine, pixels, width, rows, height, release);
    objects.layout = shared.layout;
    if (objects.material) {
        filament::TextureSampler sampler(filament::TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR,
                                         filament::TextureSampler::MagFilter::LINEAR,
                                         filament::TextureSampler::WrapMode::CLAMP_TO_EDGE);
        objects.material->getDefaultInstance()->setParameter("albedo", objects.texture, sampler);
    }
    // Every instance of the engine draws with the new texture before the old one goes.
    for (InstanceUI* instance : liveInstances()) {
        if (instance->context == context) {
            instance->atlas = objects.texture;
            for (filament::MaterialInstance* mi : instance->pool) {
                mi->setParameter("albedo", objects.texture, commandSampler());
            }
        }
    }
    if (old) {
        engine.destroy(old);
    }
}

void InstanceUI::deferLargeFaces(bool defer) {
    sharedAtlas().deferLargeFaces = defer;
}

bool InstanceUI::hasAllFaces() {
    const SharedAtlas& shared = sharedAtlas();
    return shared.atlas && !shared.whole.valid();
}

void InstanceUI::waitForAllFaces() {
    SharedAtlas& shared = sharedAtlas();
    if (shared.whole.valid()) {
        shared.whole.wait();
    }
}


bool InstanceUI::receive(InputHandler&, const InputState& from, float) {
    InputManager* manager = context->getInputManager();
    input = manager ? &manager->getState() : &from;
    inputSource = manager;
    return true;
}

ImGuiContext* InstanceUI::makeCurrent() {
    if (state.uiContext) {
        ImGui::SetCurrentContext(state.uiContext);
    }
    return state.uiContext;
}

void InstanceUI::setSetClipboardTextFn(void (*fn)(void*, const char*)) {
    ImGui::GetIO().SetClipboardTextFn = fn;
}

void InstanceUI::setGetClipboardTextFn(const char* (*fn)(void*)) {
    ImGui::GetIO().GetClipboardTextFn = fn;
}

void InstanceUI::feedInput(ScreenUI* screen) {
    if (!input) {
        return;
    }
    const InputState& s = *input;
    ImGuiIO& io = ImGui::GetIO();
    float left = 0, bottom = 0, width = 0, height = 0;
    if (screen) {
        screen->getViewport(left, bottom, width, height);
    }
    if (s.position.x == InputState::NO_POSITION || io.DisplayFramebufferScale.x <= 0.0f ||
        io.DisplayFramebufferScale.y <= 0.0f) {
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    } else {
        io.MousePos.x = (s.position.x - left) / io.DisplayFramebufferScale.x;
        io.MousePos.y = io.DisplaySize.y - (s.position.y - bottom) / io.DisplayFramebufferScale.y;
    }
    clicks.note(s);
    io.MouseDown[0] = (s.mask & InputBits::kLeftButton) != 0;
    io.MouseDown[1] = (s.mask & InputBits::kRightButton) != 0;
    io.MouseDown[2] = (s.mask & InputBits::kMiddleButton) != 0;
    io.MouseWheel += s.wheel.dy > 0 ? 1.0f : s.wheel.dy < 0 ? -1.0f : 0.0f;
    io.MouseWheelH += s.wheel.dx > 0 ? 1.0f : s.wheel.dx < 0 ? -1.0f : 0.0f;
    io.KeyCtrl = (s.mask & InputBits::kCtrl) != 0;
    io.KeyShift = (s.mask & InputBits::kShift) != 0;
    io.KeyAlt = (s.mask & InputBits::kAlt) != 0;
    io.KeySuper = (s.mask & InputBits::kCmd) != 0;
    for (const auto& piece : s.text) {
        if (piece[0] == '\0') {
            break;
        }
        // A piece fills its 8 bytes at most: never read past it.
        char text[InputState::TEXT_PIECE_BYTES + 1] = {};
        std::memcpy(text, piece.data(), InputState::TEXT_PIECE_BYTES);
        io.AddInputCharactersUTF8(text);
    }
    for (const KeySlot& key : s.keys) {
        if (key.state != 0) {
            io.KeysDown[key.code] = key.phase() == KeySlot::PRESSED || key.phase() == KeySlot::HELD;
        }
    }
}

void InstanceUI::newFrame(float width, float height, float scaleX, float scaleY, float deltaTime) {
    if (frameFlags & FRAME_BEGUN) {
        return;
    }
    frameFlags |= FRAME_BEGUN;
    installWholeAtlas(false);
    syncAtlasTexture();
    ImGuiIO& io = ImGui::GetIO();
    // The library refuses a frame time of 0.
    io.DeltaTime = deltaTime > 0.0f ? deltaTime : 1.0f / 60.0f;
    if (width > 0 && height > 0) {
        io.DisplaySize = ImVec2(width, height);
    }
    if (scaleX > 0 && scaleY > 0) {
        io.DisplayFramebufferScale = ImVec2(scaleX, scaleY);
    }
    clicks.apply(io, ImGui::GetTime());
    // The composition queue (CompositionInput) applies itself through the context's frame hooks.
    ImGui::NewFrame();
}

void InstanceUI::finishFrame() {
    frameFlags &= ~FRAME_BEGUN;
}

void InstanceUI::endFrame() {
    ImGui::Render();
    renderDrawData();
    noteTextField();
}

// A field that holds the keyboard now takes the next frame's typing: its window's input may hand it over at once.
void InstanceUI::noteTextField() {
    const ImGuiContext* g = state.uiContext;
    if (inputSource && g && g->InputTextState.ID != 0 && g->InputTextState.ID == g->ActiveId) {
        inputSource->noteTextField();
    }
    // Set again by the next frame's input: a window may go between frames.
    inputSource = nullptr;
}

bool InstanceUI::wantCaptureMouse() const {
    return state.uiContext && state.uiContext->IO.WantCaptureMouse;
}

bool InstanceUI::wantCaptureKeyboard() const {
    return state.uiContext && state.uiContext->IO.WantCaptureKeyboard;
}

bool InstanceUI::isWithinFrame() const {
    return state.uiContext && state.uiContext->WithinFrameScope;
}

void InstanceUI::toUIPosition(float& x, float& y) const {
    if (!state.uiContext) {
        return;
    }
    const ImGuiIO& io = state.uiContext->IO;
    x = x / io.DisplayFramebufferScale.x;
    y = io.DisplaySize.y - y / io.DisplayFramebufferScale.y;
}

const ImDrawVert* InstanceUI::stagedVertices() const {
    return state.vertices ? reinterpret_cast<const ImDrawVert*>(state.vertices->bytes.get()) : nullptr;
}

const uint32_t* InstanceUI::stagedIndices() const {
    return state.indices ? reinterpret_cast<const uint32_t*>(state.indices->bytes.get()) : nullptr;
}

namespace {

// ImGui's vertex layout: position and uv as two floats each, colour as four normalised bytes.
filament::VertexBuffer* makeVertexBuffer(filament::Engine& engine, uint32_t capacity) {
    return filament::VertexBuffer::Builder()
        .vertexCount(capacity)
        .bufferCount(1)
        .attribute(filament::VertexAttribute::POSITION, 0, filament::VertexBuffer::AttributeType::FLOAT2, 0,
                   sizeof(ImDrawVert))
        .attribute(filament::VertexAttribute::UV0, 0, filament::VertexBuffer::AttributeType::FLOAT2, 8,
                   sizeof(ImDrawVert))
        .attribute(filament::VertexAttribute::COLOR, 0, filament::VertexBuffer::AttributeType::UBYTE4, 16,
                   sizeof(ImDrawVert))
        .normalized(filament::VertexAttribute::COLOR)
        .build(engine);
}

filament::IndexBuffer* makeIndexBuffer(filament::Engine& engine, uint32_t capacity) {
    return filament::IndexBuffer::Builder()
        .indexCount(capacity)
        .bufferType(filament::IndexBuffer::IndexType::UINT)
        .build(engine);
}

} // namespace

void InstanceUI::renderDrawData() {
    ImDrawData* data = ImGui::GetDrawData();
    if (!data) {
        return;
    }
    const int fbWidth = int(data->DisplaySize.x * data->FramebufferScale.x);
    const int fbHeight = int(data->DisplaySize.y * data->FramebufferScale.y);
    if (fbWidth == 0 || fbHeight == 0) {
        return;
    }
    data->ScaleClipRects(data->FramebufferScale);

    filament::Engine* engine = context->getEngine();
    if (!vertexBuffer) {
        vertexCapacity = 1024;
        vertexBuffer = makeVertexBuffer(*engine, vertexCapacity);
    }
    if (!indexBuffer) {
        indexCapacity = 1024;
        indexBuffer = makeIndexBuffer(*engine, indexCapacity);
    }

    size_t primitives = 0;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        for (const ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer) {
            // Empty commands draw nothing and get no primitive.
            primitives += cmd.UserCallback == nullptr && cmd.ElemCount > 0;
        }
    }
    while (pool.size() < primitives && material) {
        pool.push_back(material->createInstance());
    }

    filament::RenderableManager& rm = engine->getRenderableManager();
    rm.destroy(renderEntity);

    // Staging: 32-bit indices rebased onto the merged vertex array, so any number of vertices draws correctly.
    state.vertexCount = state.indexCount = 0;
    const uint64_t totalVertices = uint64_t(data->TotalVtxCount);
    const uint64_t totalIndices = uint64_t(data->TotalIdxCount);
    state.vertices = takeStaging(vertexRing, totalVertices * sizeof(ImDrawVert), sizeof(ImDrawVert));
    state.indices = takeStaging(indexRing, totalIndices * sizeof(uint32_t), sizeof(uint32_t));
    auto* vertices = reinterpret_cast<ImDrawVert*>(state.vertices->bytes.get());
    auto* indices = reinterpret_cast<uint32_t*>(state.indices->bytes.get());
    // The signature covers the vertex count and bytes, hashed as they are copied.
    uint64_t lanes[4] = {1, 2, 3, 4};
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        const uint32_t base = uint32_t(state.vertexCount);
        uint32_t* out = indices + state.indexCount;
        const ImDrawIdx* in = list->IdxBuffer.Data;
        const size_t count = size_t(list->IdxBuffer.Size);
        rebaseIndices(out, in, count, base);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.VtxOffset != 0 && cmd.UserCallback == nullptr) {
                const size_t end = std::min<size_t>(count, size_t(cmd.IdxOffset) + cmd.ElemCount);
                for (size_t i = cmd.IdxOffset; i < end; ++i) {
                    out[i] += cmd.VtxOffset;
                }
            }
        }
        if (list->VtxBuffer.Size > 0) { // an empty list has no vertex array: memcpy must not see its null pointer
            copyAndHash(reinterpret_cast<uint8_t*>(vertices + state.vertexCount),
                        reinterpret_cast<const uint8_t*>(list->VtxBuffer.Data),
                        size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert), lanes);
        }
        state.indexCount += count;
        state.vertexCount += uint64_t(list->VtxBuffer.Size);
    }

    if (state.indexCount > indexCapacity) {
        engine->destroy(indexBuffer);
        indexCapacity = uint32_t(std::max<uint64_t>(state.indexCount, uint64_t(indexCapacity) * 2));
        indexBuffer = makeIndexBuffer(*engine, indexCapacity);
    }
    if (state.vertexCount > vertexCapacity) {
        engine->destroy(vertexBuffer);
        vertexCapacity = uint32_t(std::max<uint64_t>(state.vertexCount, uint64_t(vertexCapacity) * 2));
        vertexBuffer = makeVertexBuffer(*engine, vertexCapacity);
    }
    if (state.indexCount) {
        state.indices->refs.fetch_add(1);
        indexBuffer->setBuffer(*engine, filament::IndexBuffer::BufferDescriptor(
                                            state.indices->bytes.get(), state.indexCount * sizeof(uint32_t),
                                            &Staging::uploaded, state.indices));
    }
    if (state.vertexCount) {
        state.vertices->refs.fetch_add(1);
        vertexBuffer->setBufferAt(*engine, 0,
                                  filament::VertexBuffer::BufferDescriptor(state.vertices->bytes.get(),
                                                                           state.vertexCount * sizeof(ImDrawVert),
                                                                           &Staging::uploaded, state.vertices));
    }

    filament::RenderableManager::Builder builder(primitives);
    builder.boundingBox({{0, 0, -1}, {float(fbWidth), float(fbHeight), 1}})
        .culling(false)
        .castShadows(false)
        .receiveShadows(false);
    // In area mode the view's viewport is the drawn area, and the scissors are given from its corner.
    state.area = areaOnly ? drawnAreaOf(*data, fbWidth, fbHeight) : Area{0, 0, fbWidth, fbHeight};
    const float originX = float(state.area.left);
    const float originY = float(fbHeight - state.area.bottom);
    size_t k = 0;
    uint64_t indexBase = 0;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback == CallbackRevision) {
                const int32_t value = int32_t(intptr_t(cmd.UserCallbackData));
                if (value == -1) {
                    ++state.revision;
                } else if (value != 0) {
                    state.revision = value;
                }
                continue;
            }
            if (cmd.UserCallback == CallbackOverrideMaterial) {
                state.overrideMaterial = static_cast<filament::MaterialInstance*>(cmd.UserCallbackData);
                continue;
            }
            if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
                // Nothing of the renderer's state is kept between commands.
                continue;
            }
            if (cmd.UserCallback) {
                cmd.UserCallback(list, &cmd);
                continue;
            }
            if (cmd.ElemCount == 0 || !material) {
                continue;
            }
            filament::MaterialInstance* mi = state.overrideMaterial ? state.overrideMaterial : pool[k];
            if (!state.overrideMaterial) {
                auto* texture = static_cast<filament::Texture*>(cmd.TextureId);
                mi->setParameter("albedo", texture ? texture : atlas, commandSampler());
            }
            // Clip rectangles may reach outside the framebuffer: the scissor takes unsigned pixels.
            const float l = std::clamp(cmd.ClipRect.x, float(state.area.left), float(state.area.right));
            const float r = std::clamp(cmd.ClipRect.z, l, float(state.area.right));
            const float t = std::clamp(cmd.ClipRect.y, float(state.area.top), float(state.area.bottom));
            const float b = std::clamp(cmd.ClipRect.w, t, float(state.area.bottom));
            mi->setScissor(uint32_t(l - originX), uint32_t(float(fbHeight) - b - originY), uint32_t(r - l),
                           uint32_t(b - t));
            builder.geometry(k, filament::RenderableManager::PrimitiveType::TRIANGLES, vertexBuffer, indexBuffer,
                             size_t(indexBase + cmd.IdxOffset), cmd.ElemCount);
            builder.material(k, mi);
            builder.blendOrder(k, uint16_t(k));
            ++k;
        }
        indexBase += uint64_t(list->IdxBuffer.Size);
    }
    // A frame of callbacks only has no primitive to draw, and a renderable needs one.
    if (data->CmdListsCount > 0 && k > 0 && k == primitives) {
        builder.build(*engine, renderEntity);
    }

    const uint32_t hash = state.vertexCount ? foldSignature(lanes, state.vertexCount) : 0;
    state.signature = uint32_t(state.revision) + hash;
}

} // namespace Tulm::UI
