#pragma once

#include "Tulm/Carto/IconProgress.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// One "Generate POI Atlas" run: reads the style sheet, adds each icon whose NAME_CODE.svg name gives a code the
// sheet styles, and writes the atlas into the sheet's folder as "poi.atlas" with its three files. A run made with
// `start` goes on a worker thread of its own while the main thread polls it once a frame (the counts, `finished`)
// and takes its outcome once it is over; `run` is the same on the calling thread. Nothing here touches the UI.
class POIAtlasGeneration {
public:
    struct Outcome {
        enum Kind { WRITTEN, FAILED, STOPPED };
        Kind kind = FAILED;
        // The atlas path, or the sheet's when the sheet did not read.
        std::string path;
        // Why it failed (the style sheet's error), empty otherwise.
        std::string error;
        // The icons left out for their cost, each as "NAME_CODE: why".
        std::vector<std::string> leftOut;
    };

    // The whole run on this thread; `progress` (may be null) counts the icons and can stop it.
    static Outcome run(const std::string& source, const std::vector<std::string>& icons, IconProgress* progress);

    // Starts a run on a worker.
    POIAtlasGeneration(std::string source, std::vector<std::string> icons);
    // Stops the run when it is still going and waits for the worker (at most an icon's conversion).
    ~POIAtlasGeneration();
    POIAtlasGeneration(const POIAtlasGeneration&) = delete;
    POIAtlasGeneration& operator=(const POIAtlasGeneration&) = delete;

    // Asks the run to stop: it ends without writing anything, as STOPPED.
    void stop();
    bool finished() const { return over.load(std::memory_order_acquire); }
    // Icons converted so far and to convert: each icon counts twice, for the vector and the map page.
    uint32_t done() const { return progress.done.load(); }
    uint32_t total() const { return progress.total.load(); }
    // Once `finished`: what the run came to.
    const Outcome& outcome() const { return result; }

private:
    IconProgress progress;
    std::atomic<bool> over{false};
    Outcome result;
    std::thread worker;
};

} // namespace Tulm::Studio::IntegrationUI
