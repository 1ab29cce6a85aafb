#pragma once

#include "gltf-converter/GltfComponentBuildFailure.h"

#include <initializer_list>
#include <string>

namespace GltfTest {

// The text a checked build throws, or "built" when it does not throw.
template <class Builder> std::string buildFailure(Builder builder) {
    try {
        builder.build(true);
    } catch (const GltfComponent::GltfComponentBuildFailure& failure) {
        return failure.what();
    }
    return "built";
}

// A builder's failure text with the given rule messages, one TAB-led line each.
inline std::string errorList(const std::string& name, std::initializer_list<std::string> lines) {
    std::string text = name + " failed build: List of errors: \n";
    for (const std::string& line : lines) {
        text += "\t" + line + "\n";
    }
    return text;
}

} // namespace GltfTest
