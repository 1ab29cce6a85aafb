#pragma once

#include <memory>

namespace Tulm::Studio::IntegrationUI {

class DocumentableValue;

// Lets a request that answers later (a file dialog) tell whether the value it was made for still exists. The
// token reads the value while it lives and null once the value has been freed; freeing a value costs nothing
// while no token is out. Main thread only.
class DocumentableValueWatch {
public:
    using Token = std::shared_ptr<DocumentableValue*>;

    static Token watch(DocumentableValue* value);
    // Called as a value is freed: every token for it reads null from then on.
    static void released(const DocumentableValue* value);
    // Values with a token still out (tokens no longer held are dropped as they are found).
    static size_t watched();
};

} // namespace Tulm::Studio::IntegrationUI
