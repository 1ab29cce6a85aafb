/*
 * Computes the CRC-32 of a project's text in slices of time. The start call cuts the text into
 * fixed pieces with a gap for each item list; resume then counts a piece, writes and counts the
 * items of the gap, and moves on, keeping its place in Run between calls. Callers start, resume
 * until it answers true, and ask lost before they use crc.
 */
#include "studio/document/ProjectFileChecksum.h"

#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/detail/ProjectTextStream.h"
#include "Tulm/Core/Crc32.h"

#include <string>

namespace Tulm::Studio::IntegrationUI {

namespace {

using Clock = std::chrono::steady_clock;

// Items written between two looks at the clock, and the text counted at once.
constexpr size_t ItemsPerLook = 32;
constexpr size_t CountedSize = size_t(1) << 16;

// Whether the layer is still one of the project's, by its address alone: a layer that is gone is not read.
bool holds(const Project& project, const Layer* layer) {
    for (const Stage* stage : project.stages) {
        for (const Layer* candidate : stage->layers) {
            if (candidate == layer) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// The place reached in the text. The pieces must number one more than the cuts: with two cuts the
// order is piece 0, items, piece 1, items, piece 2.
struct ProjectFileChecksum::Run {
    ProjectTextCuts cuts;
    // The cut whose items are written next, whether the piece before it is counted, and the next item's index.
    size_t cut = 0;
    bool pieceCounted = false;
    size_t item = 0;
    uint32_t crc = 0;
    std::string buffer;
    // Holds a reference to buffer, which must therefore be declared first and stay where it is.
    ItemRecordsText records{buffer};
    bool over = false;
    bool lost = false;

    void count() {
        crc = Tulm::crc32(crc, buffer.data(), buffer.size());
        buffer.clear();
    }
};

ProjectFileChecksum::ProjectFileChecksum() = default;

// Defined here because unique_ptr needs the complete Run to delete it.
ProjectFileChecksum::~ProjectFileChecksum() = default;

bool ProjectFileChecksum::start(const Project& project, const ProjectIdCounters* written) {
    run = std::make_unique<Run>();
    if (!cutProjectText(project, written, run->cuts)) {
        // Without a run, resume answers true at once, so a caller that loops on it still ends.
        run.reset();
        return false;
    }
    return true;
}

bool ProjectFileChecksum::resume(const Project& project, Duration budget) {
    if (!run) {
        return true;
    }
    Run& r = *run;
    const Clock::time_point deadline = Clock::now() + budget;
    while (!r.over) {
        if (!r.pieceCounted) {
            std::string& piece = r.cuts.pieces[r.cut];
            r.crc = Tulm::crc32(r.crc, piece.data(), piece.size());
            // Swapping with an empty string gives the piece's memory back now, which clear need
            // not do.
            std::string().swap(piece);
            r.pieceCounted = true;
        }
        if (r.cut == r.cuts.cuts.size()) {
            r.over = true;
            break;
        }
        const ProjectTextCuts::Cut& cut = r.cuts.cuts[r.cut];
        // Looked up again at each pass of the loop, before the pointer is followed, because the
        // layer may have gone since the last call.
        if (cut.layer && !holds(project, cut.layer)) {
            r.over = r.lost = true;
            break;
        }
        if (cut.layer) {
            const std::vector<Item*>& items = cut.layer->items;
            while (r.item < items.size()) {
                r.records.add(items[r.item], cut.indent);
                ++r.item;
                if (r.buffer.size() >= CountedSize) {
                    r.count();
                }
                // The clock is read after every 32nd item of a layer, so a layer of 40 items has
                // one look, after item 32, and shorter layers have none. Even a zero budget
                // therefore makes progress. Item and buffer are kept, and the next call goes on
                // from them.
                if (r.item % ItemsPerLook == 0 && Clock::now() >= deadline) {
                    return false;
                }
            }
        }
        // Runs for a list without items or without a layer too, since the list's end is part of
        // the text.
        r.records.end(cut.indent);
        r.count();
        ++r.cut;
        r.item = 0;
        r.pieceCounted = false;
    }
    r.count();
    return true;
}

bool ProjectFileChecksum::running() const {
    return run && !run->over;
}

bool ProjectFileChecksum::lost() const {
    return run && run->lost;
}

// Zero without a run, and a partial value while one is going on; neither can be told from a real
// checksum by the number itself.
uint32_t ProjectFileChecksum::crc() const {
    return run ? run->crc : 0;
}

void ProjectFileChecksum::stop() {
    run.reset();
}

} // namespace Tulm::Studio::IntegrationUI
