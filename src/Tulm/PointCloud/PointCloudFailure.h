#pragma once

// Why a point cloud shows nothing, in the words the studio puts in its "Not Loaded" notice (they are its
// translation keys). The implementations answer one of these once their load, or the conversion behind it, failed.
namespace Tulm::PointCloudFailure {

inline constexpr const char* NOT_A_CLOUD = "The file holds no point cloud that can be read.";
inline constexpr const char* HEADER = "The file's header could not be read.";
inline constexpr const char* DATA_SHORT = "The file ends before the points its header gives.";
inline constexpr const char* NO_POINTS = "The file holds no points.";
inline constexpr const char* LAYOUT = "The file's points are stored in a form that is not read.";
inline constexpr const char* UNREADABLE = "The file's points could not be read.";
inline constexpr const char* NO_FOLDER = "No folder could be made for the file's conversion.";
inline constexpr const char* SET_DESCRIPTION = "The set's description could not be read.";
inline constexpr const char* SET_POINTS = "The set's points could not be read.";

} // namespace Tulm::PointCloudFailure
