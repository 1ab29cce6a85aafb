#pragma once

namespace Tulm::Studio::IntegrationUI {

// The text of a history label in the current locale; an untranslated key shows itself.
const char* commandText(const char* key);

// Icon glyphs of the UI icon font shown beside history labels, as UTF-8.
namespace CommandIcon {
inline constexpr char Add[] = "\xee\xa7\xb1";       // U+E9F1
inline constexpr char Remove[] = "\xee\x9f\xac";    // U+E7EC
inline constexpr char Reorder[] = "\xee\x9e\xb3";   // U+E7B3, also moving between layers
inline constexpr char AssetAdd[] = "\xee\x9d\x89";  // U+E749
inline constexpr char Transform[] = "\xee\xb1\x94"; // U+EC54
inline constexpr char Translate[] = "\xee\x9e\xaf"; // U+E7AF, also the multiple-object transform
inline constexpr char Rotate[] = "\xee\xa6\x9f";    // U+E99F
inline constexpr char Pivot[] = "\xee\xa6\x95";     // U+E995
} // namespace CommandIcon

} // namespace Tulm::Studio::IntegrationUI
