#pragma once

#include <cstdint>

namespace Tulm {

// Button and modifier bits of the input state's word, shared by the window event handlers, the keyboard
// shortcuts and the camera manipulators. A modifier owns two bits so that "either side held" is one mask.
namespace InputBits {
constexpr uint16_t kLeftButton = 0x1;
constexpr uint16_t kRightButton = 0x2;
constexpr uint16_t kMiddleButton = 0x4;
constexpr uint16_t kCtrl = 0x88;
constexpr uint16_t kAlt = 0x110;
constexpr uint16_t kShift = 0x220;
constexpr uint16_t kCmd = 0x400; // the Super (Windows) key on Linux
constexpr uint16_t kAllModifiers = 0x1FF8;
// The platform's command modifier: the Ctrl key on Linux.
constexpr uint16_t kMod = kCtrl;
} // namespace InputBits

// Engine key codes: the SDL scancode of the key, 0 for keys the engine does not know. The UI library indexes its
// key state with the same values.
namespace KeyCode {
constexpr int kUnknown = 0;
constexpr int kA = 4;
constexpr int kZ = 29;
constexpr int k1 = 30;
constexpr int k9 = 38;
constexpr int k0 = 39;
constexpr int kEnter = 40;
constexpr int kEscape = 41;
constexpr int kBackspace = 42;
constexpr int kTab = 43;
constexpr int kSpace = 44;
constexpr int kMinus = 45;
constexpr int kEquals = 46;
constexpr int kLeftBracket = 47;
constexpr int kRightBracket = 48;
constexpr int kBackslash = 49;
constexpr int kSemicolon = 51;
constexpr int kApostrophe = 52;
constexpr int kGrave = 53;
constexpr int kComma = 54;
constexpr int kPeriod = 55;
constexpr int kSlash = 56;
constexpr int kF1 = 58;
constexpr int kF12 = 69;
constexpr int kInsert = 73;
constexpr int kHome = 74;
constexpr int kPageUp = 75;
constexpr int kDelete = 76;
constexpr int kEnd = 77;
constexpr int kPageDown = 78;
constexpr int kRight = 79;
constexpr int kLeft = 80;
constexpr int kDown = 81;
constexpr int kUp = 82;
constexpr int kKeypadEnter = 88;
// Letter keys follow each other: kA + 18 is S.
constexpr int letter(char upper) {
    return kA + (upper - 'A');
}
} // namespace KeyCode

} // namespace Tulm
