#pragma once

#include "Tulm/Input/KeyCodes.h"

// The internal header serves `hoveredId`; tests that include it later still get its vector operators.
#ifndef IMGUI_DEFINE_MATH_OPERATORS
#define IMGUI_DEFINE_MATH_OPERATORS
#endif
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

// A UI context without a renderer for widget and shortcut tests: a fixed display, a fixed frame time, the key
// map on engine key codes (SDL scancodes, as the UI screen sets it) and helpers that feed input.
class HeadlessUI {
public:
    static constexpr float kFrameTime = 1.0f / 60.0f;

    HeadlessUI() {
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = kFrameTime;
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        io.KeyMap[ImGuiKey_Tab] = Tulm::KeyCode::kTab;
        io.KeyMap[ImGuiKey_LeftArrow] = Tulm::KeyCode::kLeft;
        io.KeyMap[ImGuiKey_RightArrow] = Tulm::KeyCode::kRight;
        io.KeyMap[ImGuiKey_UpArrow] = Tulm::KeyCode::kUp;
        io.KeyMap[ImGuiKey_DownArrow] = Tulm::KeyCode::kDown;
        io.KeyMap[ImGuiKey_PageUp] = Tulm::KeyCode::kPageUp;
        io.KeyMap[ImGuiKey_PageDown] = Tulm::KeyCode::kPageDown;
        io.KeyMap[ImGuiKey_Home] = Tulm::KeyCode::kHome;
        io.KeyMap[ImGuiKey_End] = Tulm::KeyCode::kEnd;
        io.KeyMap[ImGuiKey_Insert] = Tulm::KeyCode::kInsert;
        io.KeyMap[ImGuiKey_Delete] = Tulm::KeyCode::kDelete;
        io.KeyMap[ImGuiKey_Backspace] = Tulm::KeyCode::kBackspace;
        io.KeyMap[ImGuiKey_Space] = Tulm::KeyCode::kSpace;
        io.KeyMap[ImGuiKey_Enter] = Tulm::KeyCode::kEnter;
        io.KeyMap[ImGuiKey_Escape] = Tulm::KeyCode::kEscape;
        io.KeyMap[ImGuiKey_KeyPadEnter] = Tulm::KeyCode::kKeypadEnter;
        io.KeyMap[ImGuiKey_A] = Tulm::KeyCode::letter('A');
        io.KeyMap[ImGuiKey_C] = Tulm::KeyCode::letter('C');
        io.KeyMap[ImGuiKey_V] = Tulm::KeyCode::letter('V');
        io.KeyMap[ImGuiKey_X] = Tulm::KeyCode::letter('X');
        io.KeyMap[ImGuiKey_Y] = Tulm::KeyCode::letter('Y');
        io.KeyMap[ImGuiKey_Z] = Tulm::KeyCode::letter('Z');
        // The clipboard stays inside the test.
        io.ClipboardUserData = &clipboard;
        io.SetClipboardTextFn = [](void* data, const char* text) { *static_cast<std::string*>(data) = text; };
        io.GetClipboardTextFn = [](void* data) { return static_cast<std::string*>(data)->c_str(); };
    }
    ~HeadlessUI() { ImGui::DestroyContext(context); }
    HeadlessUI(const HeadlessUI&) = delete;
    HeadlessUI& operator=(const HeadlessUI&) = delete;

    // A frame body that draws `contents` in a window of `size` at the display's origin, so that tests can place
    // the mouse from the window's layout.
    static std::function<void()> inWindow(const char* name, ImVec2 size, std::function<void()> contents) {
        return [name, size, contents = std::move(contents)] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(size);
            ImGui::Begin(name);
            contents();
            ImGui::End();
        };
    }

    // One UI frame around `body`.
    void frame(const std::function<void()>& body) {
        ImGui::SetCurrentContext(context);
        ImGui::NewFrame();
        body();
        ImGui::Render();
    }
    void frames(int count, const std::function<void()>& body) {
        for (int i = 0; i < count; ++i) {
            frame(body);
        }
    }

    ImGuiIO& io() { return ImGui::GetIO(); }
    void setKey(int key, bool down) { io().KeysDown[key] = down; }
    void setModifiers(bool ctrl, bool shift, bool alt, bool super) {
        io().KeyCtrl = ctrl;
        io().KeyShift = shift;
        io().KeyAlt = alt;
        io().KeySuper = super;
    }
    void releaseAll() {
        for (bool& down : io().KeysDown) {
            down = false;
        }
        setModifiers(false, false, false, false);
    }
    void mouse(ImVec2 pos, bool down) {
        io().MousePos = pos;
        io().MouseDown[0] = down;
    }
    // Presses and releases the left button at `pos` over two frames.
    void click(ImVec2 pos, const std::function<void()>& body) {
        mouse(pos, false);
        frame(body);
        mouse(pos, true);
        frame(body);
        mouse(pos, false);
        frame(body);
    }
    // Holds `key` down for one frame, then lets it go for one.
    void tap(int key, const std::function<void()>& body) {
        setKey(key, true);
        frame(body);
        setKey(key, false);
        frame(body);
    }

    // Presses at `from`, moves in `steps` frames to `to` (one frame each) and releases there; every frame runs
    // `body`, and `each` (when given) after each moving frame.
    void drag(ImVec2 from, ImVec2 to, int steps, const std::function<void()>& body,
              const std::function<void()>& each = nullptr) {
        mouse(from, false);
        frame(body);
        mouse(from, true);
        frame(body);
        for (int i = 1; i <= steps; ++i) {
            const float t = float(i) / float(steps);
            mouse(ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), true);
            frame(body);
            if (each) {
                each();
            }
        }
        mouse(to, false);
        frame(body);
    }
    void doubleClick(ImVec2 pos, const std::function<void()>& body) {
        click(pos, body);
        mouse(pos, true);
        frame(body);
        mouse(pos, false);
        frame(body);
    }
    // Types the text as characters in one frame (the focused field takes them).
    void type(const std::string& text, const std::function<void()>& body) {
        io().AddInputCharactersUTF8(text.c_str());
        frame(body);
    }
    // Selects everything in the focused field (Ctrl+A) and types over it.
    void retype(const std::string& text, const std::function<void()>& body) {
        setModifiers(true, false, false, false);
        tap(Tulm::KeyCode::letter('A'), body);
        setModifiers(false, false, false, false);
        type(text, body);
    }

    // Where the item with `id` takes the mouse: scans the rectangle in steps, one frame per probe. (-1, -1) when
    // no probe hovers it (absent, or disabled).
    ImVec2 locate(unsigned id, ImVec2 min, ImVec2 max, const std::function<void()>& body, float step = 6.0f) {
        for (float y = min.y + step / 2; y < max.y; y += step) {
            for (float x = min.x + step / 2; x < max.x; x += step) {
                mouse(ImVec2(x, y), false);
                frame(body);
                if (hoveredId() == id) {
                    return ImVec2(x, y);
                }
            }
        }
        return ImVec2(-1, -1);
    }
    // The item under the mouse in the last frame.
    unsigned hoveredId() const { return context->HoveredId; }

    ImGuiContext* context = nullptr;
    std::string clipboard;
};
