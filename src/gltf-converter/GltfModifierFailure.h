#pragma once

#include <exception>
#include <string>
#include <utility>

namespace g2g {

// Thrown by GltfModifier when a call cannot be carried out; the document and the buffer are left as they were.
class GltfModifierFailure : public std::exception {
public:
    explicit GltfModifierFailure(std::string text) : m_text(std::move(text)) {}
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

} // namespace g2g
