#pragma once

#include <string>

namespace Tulm::Studio::IntegrationUI {

// The editor's named global switches that the document reads ("stage.lock", "layer.lock"). An absent flag is made
// with the default it is first asked with. It stands in for the application shell's flag table, which will answer
// these calls once it exists. Main thread only.
class DocumentFlags {
public:
    static bool get(const std::string& name, bool fallback);
    static void set(const std::string& name, bool value);
};

} // namespace Tulm::Studio::IntegrationUI
