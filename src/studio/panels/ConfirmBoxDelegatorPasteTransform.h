#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"
#include "studio/document/DocumentMath.h"

#include <functional>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// How the pasted numbers make a matrix: sixteen numbers row by row as written, sixteen running down the columns,
// or a translation and a quaternion (w first).
enum PasteTransformMode : int {
    PasteColumnMajor = 0,
    PasteRowMajor = 1,
    PasteTranslationQuaternion = 2,
};

// The "Paste Transform" box: a transform pasted or typed as text, turned into a matrix of the editor's y-up frame.
// The panel that opened it decides what the matrix does. Confirm is usable only while the text parses.
class ConfirmBoxDelegatorPasteTransform : public ConfirmBoxDelegatorBase {
public:
    using Result = std::function<void(ConfirmBoxDelegatorPasteTransform* box, int result)>;

    ConfirmBoxDelegatorPasteTransform(int32_t id, uint32_t flags, Result callback);

    void onRender() override;
    void onClose(int result) override;
    bool isConfirmable() override { return valid; }
    const char* title() override;
    const char* icon() override;
    // A box opened again while this one is registered keeps what was entered here; the new opener's callback
    // stays, so the matrix goes to the panel that asked last.
    void keepStateOf(ConfirmBoxDelegatorBase& earlier) override;

    // Reads `text` under `mode` and `zUp` into `matrix`; the matrix changes only when the text parses.
    bool parse();

    Result callback;
    std::string text;
    mat4 matrix;
    int mode = PasteColumnMajor;
    bool zUp = true;
    bool valid = false;
};

// Reads up to 16 numbers in the C locale: a comma right after a number (or another comma) is skipped; anything
// else that is not a number, a number out of the double range or one that is not finite ends the reading.
int ReadPastedNumbers(const char* text, double numbers[16]);

} // namespace Tulm::Studio::IntegrationUI
