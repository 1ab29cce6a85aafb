#pragma once

namespace Tulm::VisualFSM {

// The translation of an English key in the UI text table; a key without one shows as itself.
const char* translate(const char* key);
// A keyed label: the key's translation, "###" and the id (the key itself when the id is null), so that widget
// ids do not depend on the language; "##" and the id when the translation is empty. In a scratch text buffer.
const char* keyedLabel(const char* key, const char* id = nullptr);

} // namespace Tulm::VisualFSM
