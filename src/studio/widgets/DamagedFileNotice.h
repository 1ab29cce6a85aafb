#pragma once

#include <string>

namespace Tulm::Studio::IntegrationUI {

// The toast for a file from outside that was refused unread because its check found it damaged (an HDF5 file on
// which the library crashes, hangs or leaks): "Not Loaded", the reason in words and the path.
void PostDamagedFileNotice(const std::string& path);

// The toast's message.
std::string DamagedFileText(const std::string& path);

// The toast for a file that was opened and gave nothing to show: "Not Loaded", why in words (the text is a
// translation key) and the path.
void PostNotLoadedNotice(const std::string& path, const std::string& reason);

// That toast's message.
std::string NotLoadedText(const std::string& path, const std::string& reason);

} // namespace Tulm::Studio::IntegrationUI
