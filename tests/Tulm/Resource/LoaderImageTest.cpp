// Image textures: channel counts, bit depths, sRGB and mipmap options, and what gets no texture.
#include "SharedContext.h"
#include "TextureFixtures.h"

#include "Tulm/Resource/LoaderImage.h"
#include "Tulm/Resource/ResourceManager.h"

#include <filament/Texture.h>
#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Format = filament::Texture::InternalFormat;
using Options = Tulm::ResourceLoader::Options;

// Gives a 16-bit sample for a pixel and channel, wrapping at 65536: x = 15, y = 15, c = 1 makes
// 71491, which becomes 5955. The tests here check formats, levels and sizes, not these values.
uint16_t pattern(uint32_t x, uint32_t y, int c) {
    return uint16_t((x * 4099u + y * 257u + uint32_t(c) * 6151u) & 0xFFFF);
}

TEST(LoaderImage, FormatAndLevelsFollowTheFileAndTheOptions) {
    Tulm::LoaderImage loader(sharedContext());
    // Empty options are not the same as null ones: the RGB image becomes SRGB8 with a null pointer
    // but RGB8 with this object, where sRGB has to be asked for.
    const Options none;
    const Options mipmaps{Tulm::LoaderImage::OPTION_MIPMAPS};
    const Options both{Tulm::LoaderImage::OPTION_MIPMAPS, Tulm::LoaderImage::OPTION_SRGB};
    const Options srgb{Tulm::LoaderImage::OPTION_SRGB};
    struct Case {
        const char* name;
        int colorType;
        int depth;
        const Options* options;
        Format format;
        // Without the mipmap option there is one level. With it a 16-pixel image has 4, of 16, 8,
        // 4 and 2 pixels; a full chain down to 1 would have 5.
        size_t levels;
    };
    // Files with 16 bits per channel come out in 8-bit formats, and grey images stay in R8 or RG8
    // even with null options, which make colour images sRGB.
    const Case cases[] = {
        {"grey", 0, 8, nullptr, Format::R8, 1},
        {"grey with alpha", 4, 8, nullptr, Format::RG8, 1},
        {"grey, 16 bits", 0, 16, nullptr, Format::R8, 1},
        {"RGB, null options", 2, 8, nullptr, Format::SRGB8, 1},
        {"RGB, empty options", 2, 8, &none, Format::RGB8, 1},
        {"RGBA, null options", 6, 8, nullptr, Format::SRGB8_A8, 1},
        {"RGBA, mipmaps", 6, 8, &mipmaps, Format::RGBA8, 4},
        {"RGBA, mipmaps and sRGB", 6, 8, &both, Format::SRGB8_A8, 4},
        {"RGBA 16 bits, sRGB", 6, 16, &srgb, Format::SRGB8_A8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> png = texfix::png(16, 16, c.colorType, c.depth, pattern);
        std::unique_ptr<Tulm::Resource> r(loader.load(png.data(), png.size(), c.options));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->type(), Tulm::Resource::TEXTURE);
        ASSERT_NE(r->texture(), nullptr);
        EXPECT_EQ(r->texture()->getFormat(), c.format);
        EXPECT_EQ(r->texture()->getLevels(), c.levels);
        EXPECT_EQ(r->texture()->getWidth(0), 16u);
    }
}

TEST(LoaderImage, JpegFilesDecode) {
    std::vector<uint8_t> rgb(24 * 8 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = uint8_t(i * 7);
    }
    std::vector<uint8_t> jpeg;
    // The writer may hand over the file in several pieces, so the sink appends. It captures
    // nothing because it has to convert to a plain function pointer; the vector arrives through
    // the user pointer instead.
    auto sink = [](void* user, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(user);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    ASSERT_TRUE(stbi_write_jpg_to_func(sink, &jpeg, 24, 8, 3, rgb.data(), 90));
    Tulm::LoaderImage loader(sharedContext());
    std::unique_ptr<Tulm::Resource> r(loader.load(jpeg.data(), jpeg.size(), nullptr));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->texture()->getFormat(), Format::SRGB8);
    // Width and height differ, so swapping them would show.
    EXPECT_EQ(r->texture()->getWidth(0), 24u);
    EXPECT_EQ(r->texture()->getHeight(0), 8u);
}

TEST(LoaderImage, WhatDoesNotDecodeGivesNothing) {
    Tulm::LoaderImage loader(sharedContext());
    std::vector<uint8_t> png = texfix::png(8, 8, 2, 8, pattern);
    // A PNG has an 8-byte signature and a 25-byte header chunk, so 40 bytes keep both whole and
    // end 7 bytes into the next chunk. The size can still be read, but the pixels cannot.
    const std::vector<uint8_t> cut(png.begin(), png.begin() + 40);
    const std::string text = "not an image at all";
    EXPECT_EQ(loader.load(nullptr, 10, nullptr), nullptr);
    EXPECT_EQ(loader.load(cut.data(), cut.size(), nullptr), nullptr);
    EXPECT_EQ(loader.load(text.data(), text.size(), nullptr), nullptr);
    // The pointer is good but the size is 0, so the loader has to go by the size and leave the
    // bytes alone.
    EXPECT_EQ(loader.load(png.data(), 0, nullptr), nullptr);
    EXPECT_EQ(loader.load(std::string("/nonexistent/photo.png"), nullptr), nullptr);
}

TEST(LoaderImage, ExtensionsMatchInAnyCase) {
    Tulm::ResourceManager* manager = sharedContext()->getResourceManager();
    // The manager is shared between tests, so an image loader may already be registered. Using
    // that one keeps the pointer comparison below valid whatever ran before.
    Tulm::ResourceLoader* image = manager->findLoader(std::type_index(typeid(Tulm::LoaderImage)));
    if (!image) {
        // The manager takes ownership and returns a plain pointer, so the loader outlives this
        // test and must not be deleted here.
        image = manager->addLoader(std::make_unique<Tulm::LoaderImage>(sharedContext()), {"jpg", "jpeg", "png"});
    }
    ASSERT_NE(image, nullptr);
    ScratchFolder folder;
    const std::vector<uint8_t> png = texfix::png(4, 4, 2, 8, pattern);
    // Where file names ignore case, photo.png and photo.PNG are one file; the bytes are the same,
    // so the checks hold there too.
    for (const char* name : {"photo.png", "photo.JPG", "photo.PNG"}) {
        texfix::write((folder / name).string(), png);
    }
    std::unique_ptr<Tulm::Resource> found(manager->load((folder / "photo.png").string(), nullptr));
    EXPECT_NE(found, nullptr);
    // Asset import takes PHOTO.PNG as an image: the manager must load it too.
    for (const char* name : {"photo.JPG", "photo.PNG"}) {
        SCOPED_TRACE(name);
        // Checks the lookup apart from the load: the upper-case extension must lead to the very
        // same loader object.
        EXPECT_EQ(manager->findLoader(Tulm::ResourceManager::extensionOf(name)), image);
        std::unique_ptr<Tulm::Resource> any(manager->load((folder / name).string(), nullptr));
        EXPECT_NE(any, nullptr);
    }
}

} // namespace
