/*
 * Names the icons by what the geometry commands use them for, so a command refers to a role and
 * the choice of icon is made here. Each constant is a compile-time copy of a pointer from Icons,
 * and inline lets many source files include the header and share one definition.
 */
#pragma once

#include "Tulm/UI/Icons.h"

// The icons of the geometry editing commands and shape operations, by their roles here.
namespace Tulm::Studio::IntegrationUI::GeometryIcon {
inline constexpr const char* ObjectTranslate = Icons::Translate;
inline constexpr const char* NodeMerge = Icons::Merge;
// Shares its icon with Link below, so a change to Icons::Link shows in both roles; to part them,
// point one constant at another icon.
inline constexpr const char* NodeLink = Icons::Link;
inline constexpr const char* VertexRemove = Icons::VertexRemove;
inline constexpr const char* VertexAdd = Icons::VertexAdd;
inline constexpr const char* VertexMove = Icons::VertexMove; // also the mode change
inline constexpr const char* Cancel = Icons::Cancel;
inline constexpr const char* Link = Icons::Link;
inline constexpr const char* Unlink = Icons::Unlink;
inline constexpr const char* Union = Icons::Union;
inline constexpr const char* Intersection = Icons::Intersection;
inline constexpr const char* Difference = Icons::Difference;
inline constexpr const char* SymDifference = Icons::SymmetricDifference;
inline constexpr const char* AlignLeft = Icons::AlignLeft;
inline constexpr const char* AlignCenter = Icons::AlignCenter;
inline constexpr const char* AlignRight = Icons::AlignRight;
inline constexpr const char* AlignTop = Icons::AlignTop;
inline constexpr const char* AlignMiddle = Icons::AlignMiddle;
inline constexpr const char* AlignBottom = Icons::AlignBottom;
inline constexpr const char* Division = Icons::Division;
inline constexpr const char* Buffer = Icons::Buffer;
inline constexpr const char* Cascade = Icons::Cascade;
inline constexpr const char* Originate = Icons::Originate;
} // namespace Tulm::Studio::IntegrationUI::GeometryIcon
