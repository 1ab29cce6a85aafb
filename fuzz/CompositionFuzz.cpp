// Input-method compositions as the composer hands them to a text field, mixed with typing and editing keys: any
// characters, any positions. The field's own checks abort on a position outside its text, so a run survives only
// while every position the composition layer leaves behind lies inside it.
//
// Input: a sequence of steps, one UI frame each (at most 64); a step is an opcode byte (mod 5) and its operands:
//   0 composition: unit count (mod 8), that many 16-bit units, start and end (32-bit, signed);
//   1 the deletion queue (a single 0);
//   2 a key tap: key index (mod 10), modifier bits (ctrl 1, shift 2);
//   3 typed characters: count (mod 8), that many 16-bit units;
//   4 focus moves away and comes back.
#include "QuietLogger.h"
#include "Tulm/UI/CompositionInput.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool done() const { return mPos >= mSize; }
    uint8_t byte() { return mPos < mSize ? mData[mPos++] : 0; }
    uint16_t word() { return uint16_t(byte() | (byte() << 8)); }
    int32_t int32() { return int32_t(uint32_t(word()) | (uint32_t(word()) << 16)); }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// The editing keys a field reacts to, mapped to slots of the key array.
constexpr ImGuiKey_ kKeys[] = {ImGuiKey_Backspace, ImGuiKey_Delete, ImGuiKey_LeftArrow, ImGuiKey_RightArrow,
                               ImGuiKey_Home,      ImGuiKey_End,    ImGuiKey_A,         ImGuiKey_Z,
                               ImGuiKey_Y,         ImGuiKey_Enter};

// Built once: every run gets a fresh context over the same font atlas.
ImFontAtlas* fonts = nullptr;

// A fresh UI context with one focused text field holding "abc".
class Field {
public:
    Field() {
        context = ImGui::CreateContext(fonts);
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(400, 200);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        for (int i = 0; i < int(sizeof kKeys / sizeof kKeys[0]); ++i)
            io.KeyMap[kKeys[i]] = 100 + i;
        std::strcpy(buffer, "abc");
        focus = true;
        frame();
        frame();
    }
    ~Field() { ImGui::DestroyContext(context); }

    void frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("window");
        if (focus) {
            ImGui::SetKeyboardFocusHere();
            focus = false;
        }
        ImGui::InputText("##field", buffer, sizeof buffer);
        if (away) {
            ImGui::ClearActiveID();
            away = false;
        }
        ImGui::End();
        ImGui::Render();
    }

    void tap(int key, uint8_t modifiers) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = modifiers & 1;
        io.KeyShift = modifiers & 2;
        io.KeysDown[100 + key] = true;
        frame();
        io.KeysDown[100 + key] = false;
        io.KeyCtrl = io.KeyShift = false;
        frame();
    }

    ImGuiContext* context = nullptr;
    char buffer[128] = {};
    bool focus = false;
    bool away = false;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLogger::install();
    fonts = new ImFontAtlas();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    Field field;
    Tulm::UI::CompositionInput* queue = Tulm::UI::compositionInput(field.context);
    for (int step = 0; step < 64 && !in.done(); ++step) {
        switch (in.byte() % 5) {
        case 0: {
            queue->InputQueueComposition.clear();
            const int units = in.byte() % 8;
            for (int i = 0; i < units; ++i)
                queue->InputQueueComposition.push_back(in.word());
            queue->InputCompositionStart = in.int32();
            queue->InputCompositionEnd = in.int32();
            field.frame();
            break;
        }
        case 1:
            queue->InputQueueComposition.assign(1, 0);
            field.frame();
            break;
        case 2: {
            const int key = in.byte() % int(sizeof kKeys / sizeof kKeys[0]);
            field.tap(key, in.byte());
            break;
        }
        case 3: {
            const int units = in.byte() % 8;
            for (int i = 0; i < units; ++i)
                ImGui::GetIO().AddInputCharacterUTF16(in.word());
            field.frame();
            break;
        }
        default:
            field.away = true;
            field.frame();
            field.focus = true;
            field.frame();
            break;
        }
    }
    return 0;
}
