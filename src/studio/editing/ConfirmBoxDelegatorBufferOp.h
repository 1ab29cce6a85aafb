#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"
#include "studio/editing/ShapeOperationContext.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// The "Buffer Operation" box: the buffer parameters, kept in the registry between openings, and the context of
// the shape menu of the latest opening. Confirming buffers the shapes selected at that moment. Main thread only,
// inside the user interface callback.
class ConfirmBoxDelegatorBufferOp : public ConfirmBoxDelegatorBase {
public:
    ConfirmBoxDelegatorBufferOp(int32_t id, uint32_t flags, const ShapeOperationContext& context);

    // Opens the box; a box opened before hands over the parameters entered in it.
    static ConfirmBoxDelegatorBufferOp* Open(const ShapeOperationContext& context);
    // The registered box, or null.
    static ConfirmBoxDelegatorBufferOp* Find();

    // The form: distance, the three styles and the two check boxes.
    void onRender() override;
    // On result 2 (confirmed) runs the buffer on the current selection of the target layer's project.
    void onClose(int result) override;
    const char* title() override;
    const char* icon() override;
    void keepStateOf(ConfirmBoxDelegatorBase& earlier) override;

    ShapeOperationContext context;
    BufferParameters parameters;
};

} // namespace Tulm::Studio::IntegrationUI
