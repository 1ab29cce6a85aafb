#pragma once

#include "studio/ShapeOperationContext.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// The "Buffer Operation" box: the buffer parameters, kept between openings, and the context of the shape menu it
// was opened from, refreshed at every opening. Confirming buffers the shapes selected at that moment. Main thread
// only, inside the user interface callback.
class ConfirmBoxDelegatorBufferOp {
public:
    static constexpr uint32_t OpenRequest = 0x80000000;
    static constexpr int32_t ResultConfirmed = 2;

    // The one box of the run, registered under the hash of its type; later openings set its open request again.
    static ConfirmBoxDelegatorBufferOp& Open(const ShapeOperationContext& context);
    // The box when it was ever opened, else null.
    static ConfirmBoxDelegatorBufferOp* Find();

    // The form: distance, the three styles and the two check boxes.
    void onRender();
    // On result 2 (confirmed) runs the buffer on the current selection of the target layer's project.
    void onClose(int32_t result);
    bool isConfirmable() const { return true; }
    const char* title() const;
    const char* icon() const;

    uint32_t id = 0;
    uint32_t flags = 0;
    ShapeOperationContext context;
    BufferParameters parameters;
};

} // namespace Tulm::Studio::IntegrationUI
