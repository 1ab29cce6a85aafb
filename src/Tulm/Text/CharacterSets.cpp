/*
 * Hands out the embedded character lists as strings; the first call for a list copies it, and the
 * returned reference stays valid until the program exits.
 */
#include "Tulm/Text/CharacterSets.h"

#include "EmbeddedResources.h"

namespace Tulm {

namespace {
std::string embedded(const char* name) {
    auto bytes = EmbeddedResources::find(name);
    // The explicit size means the bytes need no terminator.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
} // namespace

const std::string& CharacterSets::korean() {
    static const std::string text = embedded("text/korean.txt");
    return text;
}

const std::string& CharacterSets::kana() {
    static const std::string text = embedded("text/kana.txt");
    return text;
}

const std::string& CharacterSets::ideographs() {
    static const std::string text = embedded("text/ideographs.txt");
    return text;
}

} // namespace Tulm
