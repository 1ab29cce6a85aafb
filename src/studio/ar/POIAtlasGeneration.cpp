/*
 * Builds an icon atlas from a style sheet and a list of icon files, either on the calling thread
 * through run() or on a worker that calls the same run(). The worker shares the progress object
 * with its owner and writes the result before it raises the finished flag.
 */
#include "studio/ar/POIAtlasGeneration.h"

#include "studio/ar/PopupPOIAtlasGenerator.h"
#include "studio/files/FileSystem.h"

#include "Tulm/Carto/POIAtlasBuilder.h"

#include <optional>
#include <utility>

namespace Tulm::Studio::IntegrationUI {

POIAtlasGeneration::Outcome POIAtlasGeneration::run(const std::string& source, const std::vector<std::string>& icons,
                                                    IconProgress* progress) {
    Outcome outcome;
    const std::optional<Tulm::Carto::POIAtlas::StyleTable> styles =
        Tulm::Carto::POIAtlas::loadStylesJson(source, &outcome.error);
    if (!styles) {
        // kind stays FAILED, its default.
        outcome.path = source;
        return outcome;
    }
    Tulm::Carto::POIAtlas::Builder builder;
    for (const std::string& icon : icons) {
        std::string name;
        int32_t code = 0;
        if (!PopupPOIAtlasGenerator::parseIconStem(FileSystem::toUTF8String(FileSystem::toPath(icon).stem()), name,
                                                   code)) {
            continue;
        }
        auto style = styles->find(code);
        if (style == styles->end()) {
            continue;
        }
        // Files open by their own bytes; names are shown and stored in NFC.
        builder.addStyle(name, code, style->second, icon.c_str());
    }
    const FileSystem::Path folder = FileSystem::toPath(source).parent_path();
    // A bare "styles.json" has no folder and gives "./poi.atlas"; "maps/styles.json" gives
    // "maps/poi.atlas".
    outcome.path = (folder.empty() ? std::string(".") : FileSystem::toString(folder)) + "/poi.atlas";
    builder.setProgress(progress);
    builder.setSecondaryIconSize(64);
    builder.setPrimaryIconSize(128);
    const bool written = builder.write(outcome.path);
    outcome.leftOut = builder.leftOut();
    // A stop that comes too late to prevent the write still ends as WRITTEN; a failed write with
    // the stop flag raised ends as STOPPED.
    outcome.kind = written ? Outcome::WRITTEN : progress && progress->stop.load() ? Outcome::STOPPED : Outcome::FAILED;
    return outcome;
}

POIAtlasGeneration::POIAtlasGeneration(std::string source, std::vector<std::string> icons) {
    worker = std::thread([this, source = std::move(source), icons = std::move(icons)] {
        result = run(source, icons, &progress);
        // Pairs with the acquire in finished(): a thread that sees true also sees the whole
        // result.
        over.store(true, std::memory_order_release);
    });
}

POIAtlasGeneration::~POIAtlasGeneration() {
    stop();
    // Destroying a joinable std::thread ends the program, and the worker writes to members of this
    // object, so it must be over first.
    if (worker.joinable()) {
        worker.join();
    }
}

void POIAtlasGeneration::stop() {
    if (!finished()) {
        progress.stop = true;
    }
}

} // namespace Tulm::Studio::IntegrationUI
