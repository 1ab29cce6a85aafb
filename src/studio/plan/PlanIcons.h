#pragma once

#include "Tulm/UI/Icons.h"

// The icons of the plan's undo entries, by their roles.
namespace Tulm::Studio::IntegrationUI::PlanIcon {
inline constexpr const char* ShapeConfirm = Icons::Confirm;
inline constexpr const char* ObjectsClone = Icons::Copy;
inline constexpr const char* MoveNode = Icons::Translate;
inline constexpr const char* MergeNode = Icons::Merge;
inline constexpr const char* SplitEdge = Icons::GraphEdge;
inline constexpr const char* NewLink = Icons::Link;
inline constexpr const char* GraphConfirm = Icons::GraphDrawingMode;
inline constexpr const char* ShapeUnion = Icons::Union;
} // namespace Tulm::Studio::IntegrationUI::PlanIcon
