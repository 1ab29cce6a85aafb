#pragma once

// Icon glyphs of the UI icon font for the geometry editing commands and shape operations, as UTF-8.
namespace Tulm::Studio::IntegrationUI::GeometryIcon {
inline constexpr char ObjectTranslate[] = "\xee\x9e\xaf"; // U+E7AF
inline constexpr char NodeMerge[] = "\xee\x99\x96";       // U+E656
inline constexpr char NodeLink[] = "\xee\x99\x98";        // U+E658
inline constexpr char VertexRemove[] = "\xee\xb1\xba";    // U+EC7A
inline constexpr char VertexAdd[] = "\xee\xb1\xb7";       // U+EC77
inline constexpr char VertexMove[] = "\xee\xb1\x9c";      // U+EC5C, also the mode change
inline constexpr char Cancel[] = "\xee\xa1\xb4";          // U+E874
inline constexpr char Link[] = "\xee\x95\xa6";            // U+E566
inline constexpr char Unlink[] = "\xee\x95\xa7";          // U+E567
inline constexpr char Union[] = "\xee\xb1\xb5";           // U+EC75
inline constexpr char Intersection[] = "\xee\xb1\xac";    // U+EC6C
inline constexpr char Difference[] = "\xee\xb1\xb2";      // U+EC72
inline constexpr char SymDifference[] = "\xee\xb1\xaf";   // U+EC6F
inline constexpr char AlignLeft[] = "\xee\xb1\xa9";       // U+EC69
inline constexpr char AlignCenter[] = "\xee\xb1\xa7";     // U+EC67
inline constexpr char AlignRight[] = "\xee\xb1\xa5";      // U+EC65
inline constexpr char AlignTop[] = "\xee\xb1\xa3";        // U+EC63
inline constexpr char AlignMiddle[] = "\xee\xb1\xa0";     // U+EC60
inline constexpr char AlignBottom[] = "\xee\xb1\x9d";     // U+EC5D
inline constexpr char Division[] = "\xee\x96\x88";        // U+E588
inline constexpr char Buffer[] = "\xee\xb1\x99";          // U+EC59
inline constexpr char Cascade[] = "\xee\xa1\x99";         // U+E859
inline constexpr char Originate[] = "\xee\xa6\x89";       // U+E989
} // namespace Tulm::Studio::IntegrationUI::GeometryIcon
