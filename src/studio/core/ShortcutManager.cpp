/*
 * Parses texts such as "CTRL+S" into modifier and key codes and runs the stored actions, from the
 * keyboard state or by index. Registration looks up each token in static name tables and appends
 * an entry whose index stays good for label, tuple and invoke. The managers share one registry,
 * which also holds the focus query, and their handled flags decide which of them may evaluate the
 * keyboard in a frame. beginFrame has to clear these flags before the first update, or one left
 * from the frame before can stop the other managers.
 */
#include "studio/core/ShortcutManager.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Input/KeyCodes.h"

#include <imgui.h>

#include <array>
#include <cstdio>
#include <memory>

namespace Tulm::Studio {

namespace {

struct KeyName {
    const char* name;
    int32_t scancode;
    const char* display;
};

// Name tables: texts as written in shortcut strings, and the names shown in menus. "MOD" is the platform's
// command modifier, the Ctrl key on Linux; Cmd, Window and Super all name the Super key.
struct NameTables {
    std::unordered_map<std::string_view, int32_t> modifiers;
    std::unordered_map<std::string_view, int32_t> keys;
    std::unordered_map<int32_t, const char*> modifierDisplay;
    std::unordered_map<int32_t, std::string> keyDisplay;

    NameTables() {
        modifiers = {{"CTRL", InputBits::kCtrl}, {"ALT", InputBits::kAlt},    {"SHIFT", InputBits::kShift},
                     {"CMD", InputBits::kCmd},   {"WINDOW", InputBits::kCmd}, {"SUPER", InputBits::kCmd},
                     {"MOD", InputBits::kMod}};
        modifierDisplay = {{InputBits::kCtrl, "Ctrl"},
                           {InputBits::kAlt, "Alt"},
                           {InputBits::kShift, "Shift"},
                           {InputBits::kCmd, "Super"}};

        // Static because the keys map holds views, not copies: a local array would leave them
        // dangling once the constructor returns. The digits and function names below are static
        // for the same reason.
        static const std::array<std::string, 26> letters = [] {
            std::array<std::string, 26> out;
            for (int i = 0; i < 26; ++i) {
                out[i] = std::string(1, char('A' + i));
            }
            return out;
        }();
        static const std::array<std::string, 10> digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        static const std::array<std::string, 12> functions = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                              "F7", "F8", "F9", "F10", "F11", "F12"};
        for (int i = 0; i < 26; ++i) {
            add(letters[i].c_str(), KeyCode::kA + i, letters[i].c_str());
        }
        // Counts up from k1, so "9" gets k1 + 8; zero is added on its own, since i = 0 would give
        // k1 - 1.
        for (int i = 1; i <= 9; ++i) {
            add(digits[i].c_str(), KeyCode::k1 + i - 1, digits[i].c_str());
        }
        add("0", KeyCode::k0, "0");
        static const KeyName named[] = {
            {"ENTER", KeyCode::kEnter, "Enter"},
            {"ESCAPE", KeyCode::kEscape, "Escape"},
            {"BACKSPACE", KeyCode::kBackspace, "Backspace"},
            {"TAB", KeyCode::kTab, "Tab"},
            {"SPACE", KeyCode::kSpace, "Space"},
            {"-", KeyCode::kMinus, "-"},
            {"=", KeyCode::kEquals, "="},
            {"[", KeyCode::kLeftBracket, "["},
            {"]", KeyCode::kRightBracket, "]"},
            {"\\", KeyCode::kBackslash, "\\"},
            {";", KeyCode::kSemicolon, ";"},
            {"'", KeyCode::kApostrophe, "'"},
            {"`", KeyCode::kGrave, "`"},
            {",", KeyCode::kComma, ","},
            {".", KeyCode::kPeriod, "."},
            {"/", KeyCode::kSlash, "/"},
            {"INSERT", KeyCode::kInsert, "Insert"},
            {"HOME", KeyCode::kHome, "Home"},
            {"PAGEUP", KeyCode::kPageUp, "PageUp"},
            {"DELETE", KeyCode::kDelete, "Delete"},
            {"END", KeyCode::kEnd, "End"},
            {"PAGEDOWN", KeyCode::kPageDown, "PageDown"},
            {"RIGHT", KeyCode::kRight, "Right"},
            {"LEFT", KeyCode::kLeft, "Left"},
            {"DOWN", KeyCode::kDown, "Down"},
            {"UP", KeyCode::kUp, "Up"},
        };
        for (const KeyName& key : named) {
            add(key.name, key.scancode, key.display);
        }
        for (int i = 0; i < 12; ++i) {
            add(functions[i].c_str(), KeyCode::kF1 + i, functions[i].c_str());
        }
    }

    // emplace keeps the first entry, so a second name for the same scancode would parse, but
    // labels would go on showing the first display text.
    void add(const char* name, int32_t scancode, const char* display) {
        keys.emplace(name, scancode);
        keyDisplay.emplace(scancode, display);
    }
};

const NameTables& tables() {
    static const NameTables instance;
    return instance;
}

struct Registry {
    std::unordered_map<std::string, ShortcutManager*> byName;
    // Heap objects, so the pointers in byName stay good when this vector grows. The main manager
    // is a function static and must not be owned here.
    std::vector<std::unique_ptr<ShortcutManager>> owned;
    std::function<bool()> focusQuery;
};

Registry& registry() {
    static Registry instance = [] {
        Registry r;
        // With this entry get("main") returns the same object as main() instead of making a second
        // one, and the loops over byName reach it too.
        r.byName.emplace("main", &ShortcutManager::main());
        return r;
    }();
    return instance;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

} // namespace

ShortcutManager& ShortcutManager::main() {
    static ShortcutManager instance;
    return instance;
}

ShortcutManager& ShortcutManager::get(const std::string& name) {
    Registry& r = registry();
    auto found = r.byName.find(name);
    if (found != r.byName.end()) {
        return *found->second;
    }
    r.owned.push_back(std::make_unique<ShortcutManager>());
    ShortcutManager* manager = r.owned.back().get();
    r.byName.emplace(name, manager);
    return *manager;
}

void ShortcutManager::beginFrame() {
    for (auto& [name, manager] : registry().byName) {
        manager->handled = false;
    }
}

void ShortcutManager::setFocusQuery(std::function<bool()> query) {
    registry().focusQuery = std::move(query);
}

// Splits the text at each plus and succeeds with exactly one key and at most three modifiers.
// "ctrl+ shift+s" gives modCount 2 and keyCount 1, while "CTRL" alone and "A+B" fail on the key
// count. After a failure the tuple may hold partial values, so use it only when the result is
// true.
bool ShortcutManager::parseShoutcutString(std::string_view text, ShortcutTuple& tuple) {
    const NameTables& names = tables();
    tuple = {};
    int modCount = 0;
    int keyCount = 0;
    std::string token;
    bool tooLong = false;

    // Called at each plus and once more after the loop, as the last token has no plus behind it.
    // An empty token is ignored, so "CTRL++S" reads like "CTRL+S"; an unknown name is logged and
    // not counted.
    auto finishToken = [&] {
        if (token.empty()) {
            return;
        }
        if (auto mod = names.modifiers.find(token); mod != names.modifiers.end()) {
            // A fourth modifier overwrites mod2, but modCount is then 4 and the text is rejected
            // below.
            int32_t& slot = modCount == 0 ? tuple.mod0 : (modCount == 1 ? tuple.mod1 : tuple.mod2);
            slot = mod->second;
            ++modCount;
        } else if (auto key = names.keys.find(token); key != names.keys.end()) {
            if (keyCount == 0) {
                tuple.key = key->second;
            }
            ++keyCount;
        } else {
            Logger::info("Studio::ShortcutManager::parseShoutcutString() -> unknown modifier or key : {}, skip.",
                         token);
        }
        token.clear();
    };

    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            finishToken();
            while (i + 1 < text.size() && isBlank(text[i + 1])) {
                ++i;
            }
            continue;
        }
        // Tested before the append, so 31 characters still pass and the 32nd ends the parse.
        if (token.size() == kMaxTokenLength) {
            // No name is this long: refuse the text rather than guess what was meant.
            tooLong = true;
            break;
        }
        token.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    }
    if (tooLong) {
        Logger::info("Studio::ShortcutManager::parseShoutcutString() -> token longer than {} characters : {}",
                     kMaxTokenLength, text);
    } else {
        finishToken();
    }

    if (!tooLong && modCount < 4 && keyCount == 1) {
        if (tuple.mod0 > tuple.mod1) {
            std::swap(tuple.mod0, tuple.mod1);
        }
        if (tuple.mod1 > tuple.mod2) {
            std::swap(tuple.mod1, tuple.mod2);
        }
        return true;
    }
    Logger::info("Studio::ShortcutManager::parseShoutcutString() -> parsing failed. tuple : {{ mod0 : {}, mod1 : {}, "
                 "mod2 : {}, key : {} }}, modCount : {}, keyCount : {}",
                 tuple.mod0, tuple.mod1, tuple.mod2, tuple.key, modCount, keyCount);
    return false;
}

// Returns the new entry's index, or kInvalid with nothing stored when the action is empty or the
// text does not parse. As an int32_t kInvalid is -1, which tuple, label and invoke treat as out of
// range.
uint32_t ShortcutManager::registerShortcut(const std::string& text, Action action, int32_t trigger) {
    ShortcutTuple tuple;
    if (!action) {
        Logger::info("Studio::ShortcutManager::registerShortcut() -> no action : {}", text);
        return kInvalid;
    }
    if (!parseShoutcutString(text, tuple)) {
        return kInvalid;
    }
    auto index = static_cast<int32_t>(shortcuts.size());
    shortcuts.push_back({tuple, trigger, std::move(action)});
    // The text is kept as given, so indexOf needs the same case and spacing. Registering it again
    // adds another entry and points the text at the newer index.
    textIndex.insert_or_assign(text, index);
    return static_cast<uint32_t>(index);
}

int32_t ShortcutManager::indexOf(std::string_view text) const {
    auto found = textIndex.find(text);
    return found == textIndex.end() ? -1 : found->second;
}

const ShortcutTuple* ShortcutManager::tuple(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= shortcuts.size()) {
        return nullptr;
    }
    return &shortcuts[index].tuple;
}

const char* ShortcutManager::label(int32_t index) const {
    static char buffer[32];
    const ShortcutTuple* t = tuple(index);
    if (!t) {
        return nullptr;
    }
    const NameTables& names = tables();
    size_t used = 0;
    auto append = [&](const char* text, const char* suffix) {
        if (used < sizeof(buffer)) {
            int n = std::snprintf(buffer + used, sizeof(buffer) - used, "%s%s", text, suffix);
            // When the text does not fit, used stops at 31, the place of the terminator; a failed
            // snprintf sets it to 32, which blocks further appends. For "Ctrl+Shift+S" it goes 5,
            // 11, 12.
            used = n < 0 ? sizeof(buffer) : std::min(sizeof(buffer) - 1, used + static_cast<size_t>(n));
        }
    };
    buffer[0] = '\0';
    // An unused slot holds 0, which has no display name, so it adds neither text nor plus.
    for (int32_t mod : {t->mod0, t->mod1, t->mod2}) {
        if (auto name = names.modifierDisplay.find(mod); name != names.modifierDisplay.end()) {
            append(name->second, "+");
        }
    }
    if (auto name = names.keyDisplay.find(t->key); name != names.keyDisplay.end()) {
        append(name->second.c_str(), "");
    }
    return buffer;
}

// Runs the entry without looking at the keyboard, its trigger or the handled flag. False means the
// index is out of range.
bool ShortcutManager::invoke(int32_t index) const {
    const ShortcutTuple* t = tuple(index);
    if (!t) {
        return false;
    }
    // Copies: the action may register further shortcuts, which can move the entries.
    Action action = shortcuts[index].action;
    ShortcutTuple copy = *t;
    action(copy);
    return true;
}

void ShortcutManager::update() {
    handled = false;
    if (!ImGui::GetCurrentContext()) {
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    if (io.WantCaptureKeyboard) {
        return;
    }
    Registry& r = registry();
    for (const auto& [name, manager] : r.byName) {
        // This manager's own flag was cleared above, so a set one belongs to another manager that
        // has already evaluated the keyboard.
        if (manager->handled) {
            return;
        }
    }
    if (r.focusQuery && !r.focusQuery()) {
        return;
    }

    int32_t modifiers = (io.KeyCtrl ? InputBits::kCtrl : 0) | (io.KeyAlt ? InputBits::kAlt : 0) |
                        (io.KeyShift ? InputBits::kShift : 0) | (io.KeySuper ? InputBits::kCmd : 0);
    constexpr int kKeyCount = static_cast<int>(sizeof(io.KeysDown) / sizeof(io.KeysDown[0]));
    for (const Entry& entry : shortcuts) {
        const ShortcutTuple& t = entry.tuple;
        // The modifiers must be equal, not just included: with Ctrl and Shift held, "CTRL+S" does
        // not fire. The range check keeps the key inside ImGui's key array.
        if ((t.mod0 | t.mod1 | t.mod2) != modifiers || t.key <= 0 || t.key >= kKeyCount) {
            continue;
        }
        bool fires = false;
        switch (entry.trigger) {
        case RELEASED:
            fires = ImGui::IsKeyReleased(t.key);
            break;
        case DOWN:
            fires = ImGui::IsKeyDown(t.key);
            break;
        case PRESSED:
            // Passing false turns key repeat off, so holding the key fires once; PRESSED_REPEAT
            // passes true.
            fires = ImGui::IsKeyPressed(t.key, false);
            break;
        case PRESSED_REPEAT:
            fires = ImGui::IsKeyPressed(t.key, true);
            break;
        default:
            break;
        }
        if (fires) {
            // A copy: the action may register further shortcuts, which can move the entries.
            Action action = entry.action;
            ShortcutTuple copy = t;
            action(copy);
            // The loop has to end here: if the action registered a shortcut, the vector may have
            // moved and the loop's iterators with it. The earliest registered match therefore
            // wins.
            break;
        }
    }
    // Set even when no entry fired: passing the checks above is enough to hold back the other
    // managers until the flag is cleared.
    handled = true;
}

} // namespace Tulm::Studio
