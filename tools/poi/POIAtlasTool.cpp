// Builds a POI atlas at build time the way the studio's "Generate POI Atlas" does: the styles of a style JSON
// file, the SVG icons of a folder named NAME_CODE.svg (a file whose code the styles lack, or whose name has no
// "_" and decimal code, is left out), icon sizes 128 and 64, the atlas and its three side files written beside
// their paths and renamed into place.
//
//   velmora-poiatlas OUT.atlas STYLES.json ICON_FOLDER
#include "Tulm/Carto/POIAtlasBuilder.h"
#include "Tulm/Text/ArteryFont.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: velmora-poiatlas OUT.atlas STYLES.json ICON_FOLDER\n");
        return 2;
    }
    using Tulm::Carto::POIAtlas;
    std::string error;
    const auto styles = POIAtlas::loadStylesJson(argv[2], &error);
    if (!styles) {
        std::fprintf(stderr, "velmora-poiatlas: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::vector<std::filesystem::path> icons;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(argv[3], ec)) {
        if (entry.path().extension() == ".svg") {
            icons.push_back(entry.path());
        }
    }
    if (ec) {
        std::fprintf(stderr, "velmora-poiatlas: cannot list %s\n", argv[3]);
        return 1;
    }
    std::sort(icons.begin(), icons.end());

    POIAtlas::Builder builder;
    size_t added = 0;
    for (const std::filesystem::path& icon : icons) {
        const std::string stem = icon.stem().string();
        const size_t underscore = stem.find('_');
        int32_t code = 0;
        if (underscore == std::string::npos) {
            continue;
        }
        const char* begin = stem.data() + underscore + 1;
        const char* end = stem.data() + stem.size();
        const auto [next, failure] = std::from_chars(begin, end, code);
        if (failure != std::errc() || next != end) {
            continue;
        }
        const auto style = styles->find(code);
        if (style == styles->end()) {
            continue;
        }
        builder.addStyle(stem.substr(0, underscore), code, style->second, icon.c_str());
        ++added;
    }
    builder.setSecondaryIconSize(64).setPrimaryIconSize(128);
    if (!builder.write(argv[1])) {
        std::fprintf(stderr, "velmora-poiatlas: cannot build or write %s\n", argv[1]);
        return 1;
    }
    const Tulm::ArteryFont* font = builder.arteryFont();
    std::printf("velmora-poiatlas: %s: %zu icons, pages %u x %u and %u x %u\n", argv[1], added,
                font->images[0].words[Tulm::ArteryFont::Image::WIDTH],
                font->images[0].words[Tulm::ArteryFont::Image::HEIGHT],
                font->images[1].words[Tulm::ArteryFont::Image::WIDTH],
                font->images[1].words[Tulm::ArteryFont::Image::HEIGHT]);
    return 0;
}
