#pragma once

#include <exception>
#include <string>
#include <utility>

namespace GltfComponent {

// Thrown by a checked build whose values break the builder's rules; what() lists every broken rule.
class GltfComponentBuildFailure : public std::exception {
public:
    explicit GltfComponentBuildFailure(std::string text) : m_text(std::move(text)) {}
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

} // namespace GltfComponent
