/*
 * Turns text entered in a box into a 4x4 matrix. The text, the mode and the z-up flag are the
 * inputs, and parse() derives the matrix and its validity from them, so it has to run after a
 * change to any of the three. ReadPastedNumbers splits the text and the rotation helpers build and
 * reorient the result. On closing, the box passes itself to the callback, which can read the
 * matrix from it.
 */
#include "studio/panels/ConfirmBoxDelegatorPasteTransform.h"

#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <utility>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kIdentityText = "1.0 0.0 0.0 0.0\n0.0 1.0 0.0 0.0\n0.0 0.0 1.0 0.0\n0.0 0.0 0.0 1.0";
constexpr const char* kPasteGlyph = Icons::Paste;

// Created on first use and kept for the process. With a user locale whose decimal mark is a comma,
// "1.5" would be read as 1.
locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Sets only four entries and relies on a new mat4 being the identity. The first index is the
// column.
mat4 rotationX(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    mat4 m;
    m[1][1] = c;
    m[1][2] = s;
    m[2][1] = -s;
    m[2][2] = c;
    return m;
}

// Rotation of a quaternion of any non-zero length; the zero quaternion is no rotation.
mat4 rotationOf(double x, double y, double z, double w) {
    const double n = x * x + y * y + z * z + w * w;
    mat4 m;
    if (n == 0.0) {
        return m;
    }
    // Dividing by the squared length normalizes without a square root: x = y = 0, z = w = 2 gives
    // s = 0.25 and zz = wz = 1, a quarter turn about z.
    const double s = 2.0 / n;
    const double xx = x * x * s, yy = y * y * s, zz = z * z * s;
    const double xy = x * y * s, xz = x * z * s, yz = y * z * s;
    const double wx = w * x * s, wy = w * y * s, wz = w * z * s;
    m[0][0] = 1.0 - (yy + zz);
    m[0][1] = xy + wz;
    m[0][2] = xz - wy;
    m[1][0] = xy - wz;
    m[1][1] = 1.0 - (xx + zz);
    m[1][2] = yz + wx;
    m[2][0] = xz + wy;
    m[2][1] = yz - wx;
    m[2][2] = 1.0 - (xx + yy);
    return m;
}

} // namespace

int ReadPastedNumbers(const char* text, double numbers[16]) {
    for (int i = 0; i < 16; ++i) {
        numbers[i] = 0.0;
    }
    if (!text) {
        return 0;
    }
    int count = 0;
    const char* at = text;
    while (*at != '\0' && count < 16) {
        if (*at == ',') {
            ++at;
            continue;
        }
        char* end = nullptr;
        // strtod_l leaves errno alone on success, so an old ERANGE would end the reading early.
        errno = 0;
        const double value = strtod_l(at, &end, cLocale());
        // "inf" and "nan" are numbers to strtod, but no transform can hold them.
        if (end == at || errno == ERANGE || !std::isfinite(value)) {
            break;
        }
        numbers[count++] = value;
        at = end;
    }
    return count;
}

ConfirmBoxDelegatorPasteTransform::ConfirmBoxDelegatorPasteTransform(int32_t id, uint32_t flags, Result callback)
    : ConfirmBoxDelegatorBase(id, flags), callback(std::move(callback)), text(kIdentityText) {
    parse();
}

const char* ConfirmBoxDelegatorPasteTransform::title() {
    return TranslatedText("Paste Transform");
}

const char* ConfirmBoxDelegatorPasteTransform::icon() {
    return kPasteGlyph;
}

void ConfirmBoxDelegatorPasteTransform::keepStateOf(ConfirmBoxDelegatorBase& earlier) {
    auto* box = dynamic_cast<ConfirmBoxDelegatorPasteTransform*>(&earlier);
    if (!box) {
        return;
    }
    text = box->text;
    matrix = box->matrix;
    mode = box->mode;
    zUp = box->zUp;
    valid = box->valid;
}

bool ConfirmBoxDelegatorPasteTransform::parse() {
    valid = false;
    double n[16];
    const int count = ReadPastedNumbers(text.c_str(), n);
    mat4 m;
    if ((mode == PasteColumnMajor || mode == PasteRowMajor) && count == 16) {
        for (int i = 0; i < 16; ++i) {
            const int row = mode == PasteColumnMajor ? i / 4 : i % 4;
            const int column = mode == PasteColumnMajor ? i % 4 : i / 4;
            // The fourth number, i = 3, lands in m[3][0], the x translation, under
            // PasteColumnMajor; under PasteRowMajor the thirteenth does.
            m[column][row] = n[i];
        }
    } else if (mode == PasteTranslationQuaternion && count == 7) {
        m = rotationOf(n[4], n[5], n[6], n[3]);
        m[3] = double4(n[0], n[1], n[2], 1.0);
    } else {
        return false;
    }
    valid = true;
    // The right factor takes y-up points to z-up, m acts there, and the left factor brings them
    // back: a translation of (1, 2, 3) becomes (1, 3, -2).
    if (zUp) {
        // A z-up point (x, y, z) is the y-up point (x, z, -y).
        m = rotationX(-M_PI / 2.0) * m * rotationX(M_PI / 2.0);
    }
    matrix = m;
    return true;
}

void ConfirmBoxDelegatorPasteTransform::onRender() {
    ImGui::Text("%s", TranslatedText("Paste"));
    ImGui::SetNextItemWidth(-1.0f);
    if (Widgets::InputText("##input", &text, 0, 4)) {
        parse();
    }
    // The index is stored as the mode, so the order must match PasteTransformMode.
    static const char* const modes[] = {"Column-major", "Row-major", "XYZ-QWQXQYQZ"};
    for (int i = 0; i < 3; ++i) {
        if (ImGui::RadioButton(TranslatedText(modes[i]), mode == i)) {
            mode = i;
            parse();
        }
    }
    if (ImGui::Checkbox(TranslatedText("Is Matrix Z-up"), &zUp)) {
        parse();
    }
}

// The result is passed on unfiltered, so the callback has to check it before using the matrix.
void ConfirmBoxDelegatorPasteTransform::onClose(int result) {
    if (callback) {
        callback(this, result);
    }
}

} // namespace Tulm::Studio::IntegrationUI
