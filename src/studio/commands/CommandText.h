#pragma once

#include "Tulm/UI/Icons.h"

namespace Tulm::Studio::IntegrationUI {

// The text of a history label in the current locale; an untranslated key shows itself.
const char* commandText(const char* key);

// The icons shown beside history labels, by the commands' roles.
namespace CommandIcon {
inline constexpr const char* Add = Icons::Add;
inline constexpr const char* Remove = Icons::Delete;
inline constexpr const char* Reorder = Icons::Reorder; // also moving between layers
inline constexpr const char* AssetAdd = Icons::Add;
inline constexpr const char* Transform = Icons::Transform;
inline constexpr const char* Translate = Icons::Translate; // also the multiple-object transform
inline constexpr const char* Rotate = Icons::Rotate;
inline constexpr const char* Pivot = Icons::Pivot;
} // namespace CommandIcon

} // namespace Tulm::Studio::IntegrationUI
