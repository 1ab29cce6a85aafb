#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Tulm::Studio::IntegrationUI {

class Statable;
struct AudioConfigARMultiple;

// How the AR client plays the sound of a video or audio item. A plain record embedded by value; `changed` is the
// editor's note that a value changed and is not written.
struct AudioConfigAR {
    enum PlayerType : int32_t { Background = 0, Main = 1 };
    enum SpatialCurveType : int32_t { Smoothstep = 0, Logarithmic = 1, Inverse = 2 };

    // The panel rows of one record, written in place and not undoable; a row whose English label is in
    // `disabledLabels` ("Looping" in the video panel) is drawn disabled. True when a row changed the record, which
    // then also sets `changed`.
    bool renderEditable(std::span<const char* const> disabledLabels = {});
    // The rows for several records at once: a field shows "*" until set here, and a set value goes to every record
    // that holds another. `changed` of the records is left alone.
    static bool renderEditableMultiple(AudioConfigARMultiple& state, Statable* const* objects, size_t count,
                                       std::span<const char* const> disabledLabels = {});

    float volume = 1.0f;
    float fadeIn = 0.0f;  // seconds
    float fadeOut = 0.0f; // seconds
    bool isSpatial = false;
    bool isLoop = false;
    int32_t playerType = Background;
    int32_t spatialCurveType = Smoothstep;
    bool changed = false;
};

// The multi-selection panels' aggregate of AudioConfigAR, one `mask` bit per field set through the panel since
// the selection last changed.
struct AudioConfigARMultiple {
    enum Bits : uint32_t {
        VolumeSet = 0x1,
        FadeInSet = 0x2,
        FadeOutSet = 0x4,
        SpatialSet = 0x8,
        LoopSet = 0x10,
        PlayerTypeSet = 0x20,
        SpatialCurveTypeSet = 0x40,
    };

    void reset() { *this = AudioConfigARMultiple{}; }

    AudioConfigAR value;
    uint32_t mask = 0;
};

// The audio settings of a video or audio item; null for every other object.
AudioConfigAR* GetAudioConfigAR(Statable* object);

} // namespace Tulm::Studio::IntegrationUI
