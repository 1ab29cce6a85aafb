// Builds the program's artery-font files at build time: every listed character of a font face becomes a distance
// field, packed into one atlas image (PNG) shared by all variants. A single-channel file (image types 4 and 5)
// takes FreeType's SDF renderer; a multi-channel one (type 7) takes a multi-channel true signed distance field of
// the glyph's outline (TulmDistanceField): the median of the colour channels keeps the glyph's corners, the fourth
// channel holds the true distance.
//
//   velmora-arfont OUT.arfont IMAGE_TYPE SIZE RANGE WIDTH HEIGHT FONT VARIANT...
//   VARIANT: FACE_INDEX[,FONT]:LIST[+LIST...] where LIST is a UTF-8 text file, "latin" (U+0020..U+00FF and
//   U+2000..U+206F) or "private" (every code point of U+E000..U+F8FF the face maps and no earlier variant has);
//   FONT, when given, is the variant's own font file in place of the first.
#include "Tulm/DistanceField/MtsdfGenerator.h"
#include "Tulm/DistanceField/Shape.h"
#include "Tulm/Text/ArteryFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include <stb/stb_image_write.h>
#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One glyph on its way from the face to the atlas. A codePoint of 0 marks a glyph the face lacks
// or could not load, which packing and writing both pass over. A width of 0 with a code point set
// is a glyph without ink, such as a space: it takes no room in the atlas but keeps its advance.
// `left` and `top` are pixels from the glyph's origin, y up.
struct Rendered {
    uint32_t codePoint = 0;
    int width = 0, rows = 0, left = 0, top = 0;
    float advance = 0; // ems
    std::vector<uint8_t> pixels; // width x rows texels of the file's channel count

    // The place in the atlas, counted from its top left corner; set after packing.
    int x = 0, y = 0;
};

// One variant of the file. `font` is borrowed and must outlive the job. glyphs[i] belongs to
// codePoints[i], and both have their final size before any thread starts, so threads can fill
// separate elements without the vector moving.
struct VariantJob {
    int faceIndex = 0;
    const std::vector<uint8_t>* font = nullptr;
    std::vector<uint32_t> codePoints;
    std::vector<Rendered> glyphs;
    float ascender = 0, descender = 0, lineHeight = 0;
    std::string name;
};

// False only when the file cannot be opened; an empty file succeeds with no bytes.
bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Appends the characters of a UTF-8 text, from one to three bytes each. The bytes E2 82 AC give
// 0x2000 | 0x80 | 0x2C = U+20AC. A byte that starts none of these forms leaves c at 0 and is
// stepped over alone, so four-byte characters, those above U+FFFF, are dropped byte by byte.
void decodeList(const std::vector<uint8_t>& text, std::vector<uint32_t>& out) {
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = text[i];
        uint32_t c = 0;
        int n = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < text.size()) {
            c = (b & 0x1Fu) << 6 | (text[i + 1] & 0x3Fu);
            n = 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < text.size()) {
            c = (b & 0x0Fu) << 12 | (text[i + 1] & 0x3Fu) << 6 | (text[i + 2] & 0x3Fu);
            n = 3;
        }
        // Leaves out control characters, so a list file may have line breaks and tabs between its
        // characters.
        if (c >= 32) {
            out.push_back(c);
        }
        i += size_t(n);
    }
}

// The glyph loaded in the face's slot as a multi-channel field in the box FreeType's SDF renderer gives the same
// outline: its control box on whole pixels with `spread` pixels on every side. False for a glyph without ink.
bool renderMultiChannel(const FT_GlyphSlot slot, int spread, Rendered& r) {
    const FT_Outline& outline = slot->outline;
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    // FreeType's outline units are 1/64 pixel, and "& -64" rounds down for negative values too.
    // With xMin -70, xMax 100 and a spread of 4: -70 goes to -128, which is -2 pixels, less 4 is
    // -6; 100 goes up to 128, which is 2 pixels, plus 4 is 6. The field is then 12 texels wide.
    const long left = (box.xMin & -64) / 64 - spread, right = ((box.xMax + 63) & -64) / 64 + spread;
    const long bottom = (box.yMin & -64) / 64 - spread, top = ((box.yMax + 63) & -64) / 64 + spread;
    std::vector<double> xy(size_t(outline.n_points) * 2);
    std::vector<uint8_t> tags(size_t(outline.n_points));
    std::vector<uint32_t> ends(size_t(outline.n_contours));
    for (int i = 0; i < outline.n_points; ++i) {
        xy[2 * size_t(i)] = double(outline.points[i].x);
        xy[2 * size_t(i) + 1] = double(outline.points[i].y);
        // Keeps only the bits that tell a point on the curve from a conic or cubic control point.
        tags[size_t(i)] = uint8_t(FT_CURVE_TAG(outline.tags[i]));
    }
    for (int c = 0; c < outline.n_contours; ++c) {
        // FreeType stores the index of each contour's last point, not its length.
        ends[size_t(c)] = uint32_t(outline.contours[c]);
    }
    // 26.6 pixels, y up, into the field's texels, row 0 at the top.
    Tulm::DistanceField::Shape shape;
    // The negative y scale with `top` as offset turns y up into rows down: a point at height `top`
    // falls on row 0. In x, -70 units with left at -6 becomes -70 / 64 + 6, about 4.9 texels.
    if (!shape.addOutline(xy.data(), tags.data(), tags.size(), ends.data(), ends.size(), 1.0 / 64.0, -1.0 / 64.0,
                          -double(left), double(top))) {
        return false;
    }
    const auto width = uint32_t(right - left), rows = uint32_t(top - bottom);
    // The generator takes the full width of the distance range, both sides together, so twice the
    // spread. The glyph's size is set only after this succeeds; on failure it stays 0 and the
    // glyph counts as one without ink.
    if (!Tulm::DistanceField::MtsdfGenerator::render(shape, width, rows, 2.0 * spread, r.pixels)) {
        return false;
    }
    r.width = int(width);
    r.rows = int(rows);
    r.left = int(left);
    r.top = int(top);
    return true;
}

// The body of each worker thread. Several run over the same job, each with a FreeType library and
// face of its own, because a face has a single glyph slot that every load overwrites. The font's
// bytes are shared, and must stay in place until the face is closed, since FreeType reads from
// them without a copy.
void renderRange(const std::vector<uint8_t>& font, VariantJob& job, int size, int spread, bool multiChannel,
                 std::atomic<size_t>& next) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return;
    }
    // Belongs to this library instance, so every thread sets it before it renders.
    FT_Int value = spread;
    FT_Property_Set(library, "sdf", "spread", &value);
    if (FT_New_Memory_Face(library, font.data(), FT_Long(font.size()), job.faceIndex, &face) != 0 ||
        FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) {
        FT_Done_FreeType(library);
        return;
    }
    // Each index is handed out once across all threads, so no two of them write the same glyph. A
    // thread leaves the loop when it draws an index past the end.
    for (size_t i = next++; i < job.codePoints.size(); i = next++) {
        Rendered& r = job.glyphs[i];
        r.codePoint = job.codePoints[i];
        const FT_UInt index = FT_Get_Char_Index(face, r.codePoint);
        // Index 0 is the face's "missing glyph" box, which must not be stored under a real
        // character. Hinting would bend the outline to the pixel grid of this one size, and an
        // embedded bitmap would leave no outline to build a field from.
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
            r.codePoint = 0;
            continue;
        }
        // From 1/64 pixel to pixels to ems: an advance of 1280 at size 40 is 20 pixels, or 0.5.
        r.advance = float(face->glyph->advance.x) / 64.0f / float(size);
        if (multiChannel) {
            if (face->glyph->outline.n_points > 0) {
                // The result needs no check: on false the width stays 0, and the glyph is written
                // with its advance alone.
                renderMultiChannel(face->glyph, spread, r);
            }
            continue;
        }
        if (face->glyph->outline.n_points == 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF) != 0) {
            continue; // no ink: advance only
        }
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        r.width = int(bitmap.width);
        r.rows = int(bitmap.rows);
        r.left = face->glyph->bitmap_left;
        r.top = face->glyph->bitmap_top;
        r.pixels.resize(size_t(r.width) * size_t(r.rows));
        for (int row = 0; row < r.rows; ++row) {
            // Rows in the bitmap lie `pitch` bytes apart, which can be more than the width, so
            // they are copied one at a time into a buffer without gaps.
            std::memcpy(r.pixels.data() + size_t(row) * size_t(r.width), bitmap.buffer + row * bitmap.pitch,
                        size_t(r.width));
        }
    }
    job.ascender = float(face->ascender) / float(face->units_per_EM);
    job.descender = float(face->descender) / float(face->units_per_EM);
    job.lineHeight = float(face->height) / float(face->units_per_EM);
    job.name = face->family_name ? face->family_name : "";
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// The private-use code points (U+E000..U+F8FF) the face maps to a glyph.
bool mappedPrivateUse(const std::vector<uint8_t>& font, int faceIndex, std::vector<uint32_t>& out) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return false;
    }
    FT_Face face = nullptr;
    const bool opened = FT_New_Memory_Face(library, font.data(), FT_Long(font.size()), faceIndex, &face) == 0 &&
                        FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
    if (opened) {
        FT_UInt index = 0;
        // Walks the character map in rising order; a glyph index of 0 marks its end.
        for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
            if (c >= 0xE000 && c <= 0xF8FF) {
                out.push_back(uint32_t(c));
            }
        }
    }
    // Tests the face and not `opened`: a face can have opened even though it has no Unicode map,
    // and it still has to be closed.
    if (face) {
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return opened;
}

// stb's write callback. It appends, so the PNG comes out whole in however many pieces it is handed
// over; `context` is the vector that receives it.
void appendPng(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

int main(int argc, char** argv) {
    // The program's name, seven fixed arguments and at least one variant make nine.
    if (argc < 9) {
        std::fprintf(stderr, "usage: velmora-arfont OUT IMAGE_TYPE SIZE RANGE WIDTH HEIGHT FONT VARIANT...\n");
        return 2;
    }
    const std::string outPath = argv[1];
    const uint32_t imageType = uint32_t(std::stoul(argv[2]));
    const int size = std::stoi(argv[3]);
    const int range = std::stoi(argv[4]);
    const int width = std::stoi(argv[5]);
    const int height = std::stoi(argv[6]);
    std::vector<uint8_t> font;
    if (!readFile(argv[7], font)) {
        std::fprintf(stderr, "velmora-arfont: cannot read %s\n", argv[7]);
        return 1;
    }

    std::vector<VariantJob> jobs;
    // Fonts named by the variants, kept for the whole run (the jobs point at them).
    std::vector<std::unique_ptr<std::vector<uint8_t>>> ownFonts;
    // The characters of all earlier variants. Only "private" looks here; "latin" and list files
    // may name a character that another variant has as well.
    std::set<uint32_t> taken;
    for (int a = 8; a < argc; ++a) {
        const std::string argument = argv[a];
        const size_t colon = argument.find(':');
        // "1,icons.otf:latin+private" splits into the head "1,icons.otf" (face 1 of that file) and
        // the lists "latin" and "private". Without a comma the whole head is the face index, and
        // the font is the one shared by the variants.
        const std::string head = argument.substr(0, colon);
        const size_t comma = head.find(',');
        VariantJob job;
        job.faceIndex = std::stoi(head.substr(0, comma));
        job.font = &font;
        if (comma != std::string::npos) {
            ownFonts.push_back(std::make_unique<std::vector<uint8_t>>());
            if (!readFile(head.substr(comma + 1), *ownFonts.back())) {
                std::fprintf(stderr, "velmora-arfont: cannot read %s\n", head.substr(comma + 1).c_str());
                return 1;
            }
            // Points at the vector behind the unique_ptr, which stays where it is when ownFonts
            // grows.
            job.font = ownFonts.back().get();
        }
        std::stringstream lists(argument.substr(colon + 1));
        std::string list;
        std::vector<uint32_t> all;
        while (std::getline(lists, list, '+')) {
            if (list == "latin") {
                for (uint32_t c = 32; c <= 255; ++c) {
                    all.push_back(c);
                }
                for (uint32_t c = 0x2000; c <= 0x206F; ++c) {
                    all.push_back(c);
                }
                continue;
            }
            if (list == "private") {
                std::vector<uint32_t> mapped;
                if (!mappedPrivateUse(*job.font, job.faceIndex, mapped)) {
                    std::fprintf(stderr, "velmora-arfont: cannot open face %d\n", job.faceIndex);
                    return 1;
                }
                // A code point an earlier variant has stays with it: the font takes the first variant's glyph.
                std::copy_if(mapped.begin(), mapped.end(), std::back_inserter(all),
                             [&](uint32_t c) { return !taken.count(c); });
                continue;
            }
            std::vector<uint8_t> text;
            if (!readFile(list, text)) {
                std::fprintf(stderr, "velmora-arfont: cannot read %s\n", list.c_str());
                return 1;
            }
            decodeList(text, all);
        }
        // Drops repeats within the variant, as when a list file also holds Latin letters, and
        // keeps the order of first appearance.
        std::set<uint32_t> seen;
        for (uint32_t c : all) {
            if (seen.insert(c).second) {
                job.codePoints.push_back(c);
            }
        }
        // Done only after all of this variant's lists are read, so "private" is held against
        // earlier variants and never against its own.
        taken.insert(job.codePoints.begin(), job.codePoints.end());
        job.glyphs.resize(job.codePoints.size());
        jobs.push_back(std::move(job));
    }

    // FreeType's spread is the distance on each side: half the distance range.
    const int spread = std::max(2, range / 2);
    const bool multiChannel = imageType == 7;
    // hardware_concurrency() may return 0 when the count is unknown; the outer max still gives one
    // thread.
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    // One variant after another. The threads hold references to `job` and `next`, so they are
    // joined before the loop moves on and `next` goes away.
    for (VariantJob& job : jobs) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back(renderRange, std::cref(*job.font), std::ref(job), size, spread, multiChannel,
                              std::ref(next));
        }
        for (std::thread& t : pool) {
            t.join();
        }
    }

    // One pixel between neighbours, so linear filtering never mixes two glyphs.
    std::vector<stbrp_rect> rects;
    std::vector<Rendered*> owners;
    for (VariantJob& job : jobs) {
        for (Rendered& r : job.glyphs) {
            if (r.codePoint && r.width > 0 && r.rows > 0) {
                stbrp_rect rect{};
                // The index into `owners`, by which a packed place finds its way back to its
                // glyph.
                rect.id = int(rects.size());
                rect.w = r.width + 1;
                rect.h = r.rows + 1;
                rects.push_back(rect);
                owners.push_back(&r);
            }
        }
    }
    // stb_rect_pack asks for at least as many nodes as the target is wide; with fewer it may run
    // out of them and fail to place rectangles that would fit.
    std::vector<stbrp_node> nodes(static_cast<size_t>(width));
    stbrp_context packer;
    stbrp_init_target(&packer, width, height, nodes.data(), width);
    // Zero as soon as one rectangle finds no place. The run then stops, so no file is written with
    // glyphs left out; a larger WIDTH or HEIGHT is the way on.
    if (!stbrp_pack_rects(&packer, rects.data(), int(rects.size()))) {
        std::fprintf(stderr, "velmora-arfont: %zu glyphs do not fit %d x %d\n", rects.size(), width, height);
        return 1;
    }
    const int channels = imageType == 5 || imageType == 4 ? 1 : 4;
    std::vector<uint8_t> image(size_t(width) * size_t(height) * size_t(channels), 0);
    for (const stbrp_rect& rect : rects) {
        Rendered& r = *owners[size_t(rect.id)];
        r.x = rect.x;
        r.y = rect.y;
        for (int row = 0; row < r.rows; ++row) {
            for (int col = 0; col < r.width; ++col) {
                // Row, then column, then channels: in an atlas 512 wide with four channels, row 1
                // and column 2 of a glyph placed at (10, 20) is byte (21 x 512 + 12) x 4 = 43056.
                uint8_t* px = image.data() + (size_t(r.y + row) * size_t(width) + size_t(r.x + col)) * size_t(channels);
                if (multiChannel) {
                    std::memcpy(px, r.pixels.data() + (size_t(row) * size_t(r.width) + size_t(col)) * 4, 4);
                } else {
                    // A single-channel field in a four-channel image (type 6 and others) fills every channel.
                    std::memset(px, r.pixels[size_t(row) * size_t(r.width) + size_t(col)], size_t(channels));
                }
            }
        }
    }

    Tulm::ArteryFont file;
    for (const VariantJob& job : jobs) {
        Tulm::ArteryFont::Variant variant;
        variant.words[2] = 1;
        variant.words[3] = imageType;
        variant.metrics[0] = float(size);
        variant.metrics[1] = float(range);
        variant.metrics[2] = 1.0f;
        variant.metrics[3] = job.ascender;
        variant.metrics[4] = job.descender;
        variant.metrics[5] = job.lineHeight;
        variant.name = job.name;
        for (const Rendered& r : job.glyphs) {
            if (!r.codePoint) {
                continue;
            }
            Tulm::ArteryFont::Glyph g;
            g.codePoint = r.codePoint;
            g.advanceX = r.advance;
            // A glyph without ink keeps the default bounds, yet it is still added below, because
            // text layout needs its advance.
            if (r.width > 0 && r.rows > 0) {
                const float s = float(size);
                // The glyph's quad in ems around its origin. At size 40, a left of 2 and a width
                // of 20 give 0.05 to 0.55; a top of 30 with 36 rows gives 0.75 down to -0.15,
                // below the baseline.
                g.planeLeft = float(r.left) / s;
                g.planeRight = float(r.left + r.width) / s;
                g.planeTop = float(r.top) / s;
                g.planeBottom = float(r.top - r.rows) / s;
                // Image rows count from the bottom of the atlas.
                g.imageLeft = float(r.x);
                g.imageRight = float(r.x + r.width);
                // In an atlas 512 high, a glyph at y 20 with 36 rows runs from 492 at its top to
                // 456 at its bottom. The spare pixel added for packing is not part of these
                // bounds.
                g.imageTop = float(height - r.y);
                g.imageBottom = float(height - r.y - r.rows);
            }
            variant.glyphs.push_back(g);
        }
        file.variants.push_back(std::move(variant));
    }
    Tulm::ArteryFont::Image atlas;
    atlas.words[Tulm::ArteryFont::Image::ENCODING] = 8;
    atlas.words[Tulm::ArteryFont::Image::WIDTH] = uint32_t(width);
    atlas.words[Tulm::ArteryFont::Image::HEIGHT] = uint32_t(height);
    atlas.words[Tulm::ArteryFont::Image::CHANNELS] = uint32_t(channels);
    atlas.words[Tulm::ArteryFont::Image::PIXEL_FORMAT] = 8;
    atlas.words[Tulm::ArteryFont::Image::IMAGE_TYPE] = imageType;
    stbi_write_png_compression_level = 5;
    // Fills atlas.data through appendPng(), so it must run before the image is moved into the
    // file. The PNG itself has its first row at the top.
    stbi_write_png_to_func(appendPng, &atlas.data, width, height, channels, image.data(), width * channels);
    file.images.push_back(std::move(atlas));

    const std::vector<uint8_t> bytes = file.write();
    // Written under another name and renamed at the end, so a run that fails midway leaves no
    // half-written font under the name the build looks for.
    const std::string temporary = outPath + ".part";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    // fclose() is part of the check because buffered bytes may reach the disk, and fail, only
    // then.
    if (!out || bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "velmora-arfont: cannot write %s\n", outPath.c_str());
        return 1;
    }
    if (std::rename(temporary.c_str(), outPath.c_str()) != 0) {
        return 1;
    }
    for (const auto& v : file.variants) {
        std::printf("velmora-arfont: %s variant %s: %zu glyphs\n", outPath.c_str(), v.name.c_str(), v.glyphs.size());
    }
    return 0;
}
