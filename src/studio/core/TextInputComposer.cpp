#include "studio/core/TextInputComposer.h"

#include "Tulm/Input/InputRecord.h"
#include "Tulm/UI/CompositionInput.h"
#include "Tulm/Window/InputTranslator.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

namespace Tulm::Studio {

namespace {

// The active text field of the current UI context, or null.
ImGuiInputTextState* activeField() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g || g->InputTextState.ID == 0 || g->InputTextState.ID != g->ActiveId) {
        return nullptr;
    }
    return &g->InputTextState;
}

// Decodes one UTF-8 character at `s` (advanced past it); malformed bytes give U+FFFD, one byte at a time.
uint32_t decodeUtf8(const unsigned char*& s) {
    const unsigned char c = *s++;
    if (c < 0x80) {
        return c;
    }
    int extra = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0xFFFD;
    }
    const unsigned char* p = s;
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    s = p + extra;
    static constexpr uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0xFFFD;
    }
    return cp;
}

// Appends the characters of an entry, a surrogate pair counting as one.
void appendEntry(std::vector<uint16_t>& queue, const TextInputComposer::TextEntry& entry) {
    for (int i = 0, n = 0; n < entry.count && entry.text[i] != 0; ++n) {
        const uint16_t unit = entry.text[i++];
        queue.push_back(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF && entry.text[i] != 0) {
            queue.push_back(entry.text[i++]);
        }
    }
}

// Cuts `utf8` into text records of whole characters.
void pushText(const char* utf8, std::vector<Tulm::InputRecord>& records) {
    const char* s = utf8 ? utf8 : "";
    while (*s) {
        const Tulm::InputRecord record = Tulm::InputRecord::makeText(s);
        size_t n = strnlen(record.data.text, Tulm::InputRecord::TEXT_BYTES);
        if (n == 0) {
            // A malformed character longer than a record: skip its lead byte rather than stop.
            n = 1;
        } else {
            records.push_back(record);
        }
        s += n;
    }
}

} // namespace

TextInputComposer& TextInputComposer::instance() {
    static TextInputComposer composer;
    return composer;
}

void TextInputComposer::setUpdateCallback(std::function<void()> callback) {
    updateCallback = std::move(callback);
}

void TextInputComposer::update() {
    if (updateCallback) {
        updateCallback();
    }
    if (ImGuiInputTextState* field = activeField()) {
        if (field->ID == focusedId) {
            return;
        }
        if (focusedId != 0) {
            stopComposition();
        }
        reset();
        focusedId = field->ID;
        SDL_StartTextInput();
        return;
    }
    if (focusedId != 0) {
        stopComposition();
    }
    reset();
}

void TextInputComposer::stopComposition() {
    SDL_StopTextInput();
    SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
}

void TextInputComposer::receiveText(const char* utf8, bool committed) {
    if (focusedId == 0) {
        return;
    }
    if (compositionStart == -1) {
        ImGuiInputTextState* field = activeField();
        // Within the field's text, whatever its selection holds.
        compositionStart =
            field && field->ID == focusedId
                ? std::clamp(std::min(field->Stb.select_start, field->Stb.select_end), 0, std::max(field->CurLenW, 0))
                : 0;
    }
    TextEntry entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.committed = committed;
    int units = 0;
    int count = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    while (*s) {
        const uint32_t cp = decodeUtf8(s);
        const int need = cp >= 0x10000 ? 2 : 1;
        // A cut text counts only the characters it keeps, so the positions handed to the field match what it
        // inserts.
        if (units + need > TextEntry::MAX_UNITS) {
            break;
        }
        if (need == 2) {
            entry.text[units++] = static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10));
            entry.text[units++] = static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            entry.text[units++] = static_cast<uint16_t>(cp);
        }
        ++count;
    }
    entry.count = static_cast<int8_t>(count);
    textEntries.push_back(entry);
}

bool TextInputComposer::isComposing() const {
    const bool lastOpen = textEntries.empty() || (textEntries.back().count != 0 && !textEntries.back().committed);
    return focusedId != 0 && lastOpen && compositionStart >= 0 && compositionLength > 0;
}

void TextInputComposer::reset() {
    focusedId = 0;
    compositionStart = -1;
    compositionLength = 0;
    textEntries.clear();
}

void TextInputComposer::deactivate() {
    if (isComposing()) {
        if (ImGuiInputTextState* field = activeField()) {
            field->ClearSelection();
        }
    }
    reset();
    stopComposition();
}

void TextInputComposer::flush() {
    if (focusedId == 0 || textEntries.empty()) {
        return;
    }
    UI::CompositionInput* input = UI::compositionInput();
    if (!input) {
        reset();
        return;
    }
    std::vector<uint16_t>& queue = input->InputQueueComposition;
    queue.clear();
    int committedCount = 0;
    int total = 0;
    int emptyRun = 0;
    for (const TextEntry& entry : textEntries) {
        if (entry.committed) {
            appendEntry(queue, entry);
            committedCount += entry.count;
            total = committedCount;
        } else {
            total = committedCount + entry.count;
        }
        emptyRun = entry.count != 0 ? 0 : emptyRun + 1;
    }
    const TextEntry& last = textEntries.back();
    if (!last.committed) {
        appendEntry(queue, last);
        input->InputCompositionStart = committedCount;
        input->InputCompositionEnd = total;
        compositionStart = committedCount;
        compositionLength = total - committedCount;
        if (last.count != 0) {
            // The composition goes on in the next frame.
            textEntries.clear();
            return;
        }
        if (emptyRun >= 2) {
            // The composition was cleared: the field deletes what it showed.
            queue.clear();
            queue.push_back(0);
        }
    }
    input->InputCompositionStart = total;
    input->InputCompositionEnd = total;
    reset();
}

bool TextInputComposer::routeKeyOrText(const SDL_Event& event, const Tulm::InputTranslator& translator,
                                       std::vector<Tulm::InputRecord>& records) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (!isComposing()) {
            translator.translate(event, records);
        }
        return true;
    case SDL_TEXTEDITING:
        receiveText(event.edit.text, false);
        return true;
    case SDL_TEXTINPUT:
        // Plain typing joins the key and pointer records, so that it reaches the field that has the keyboard when
        // the records ahead of it have been handed over; text that ends or follows a composition replaces what
        // the composition shows, which only the composition queue can do.
        if (compositionStart == -1 && textEntries.empty()) {
            pushText(event.text.text, records);
        } else {
            receiveText(event.text.text, true);
        }
        return true;
    default:
        return false;
    }
}

} // namespace Tulm::Studio
