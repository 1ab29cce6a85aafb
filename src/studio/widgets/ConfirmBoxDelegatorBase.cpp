/*
 * Turns clicks into a result code; with neither button clicked, a value already in the result
 * survives.
 */
#include "studio/widgets/ConfirmBoxDelegatorBase.h"

namespace Tulm::Studio {

void ConfirmBoxDelegatorBase::resolveResult(int* result, bool confirmClicked, bool cancelClicked) {
    if (confirmClicked || cancelClicked) {
        *result = confirmClicked ? 2 : 1;
    }
}

} // namespace Tulm::Studio
