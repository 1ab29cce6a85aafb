#pragma once

namespace Tulm::Studio::IntegrationUI {

// The UI text of `key` in the current locale (the key itself when the table has none).
const char* TranslatedText(const char* key);

// A label whose ImGui id is the key's in every language: the UI text of `key`, "###" and the key; "##" and the
// key when the text is empty. In a scratch text buffer, cut to its size.
const char* TranslatedLabel(const char* key);
// The same with an icon glyph and two blanks before the text (none for an empty glyph), and a stable id of its
// own: "%s  %s###%s".
const char* TranslatedLabel(const char* glyph, const char* text, const char* idKey);

// A collapsing section header labelled with `TranslatedLabel(key)`, so its open state survives a locale switch.
bool TranslatedCollapsingHeader(const char* key, bool defaultOpen);

} // namespace Tulm::Studio::IntegrationUI
