/*
 * Holds the one installed recorder as a plain pointer, null until install is called.
 */
#include "Tulm/VisualFSM/EditRecorder.h"


namespace Tulm::VisualFSM {

namespace {

EditRecorder* installed = nullptr;

} // namespace

EditRecorder* EditRecorder::current() {
    return installed;
}

void EditRecorder::install(EditRecorder* recorder) {
    installed = recorder;
}

} // namespace Tulm::VisualFSM
