#pragma once

#include <string>

namespace Tulm {

// The pre-built character lists the program carries (UTF-8, no separators), for fonts that draw Korean, Japanese
// and Chinese text: printable ASCII with Hangul letters and the Hangul syllables in common use; kana with CJK
// symbols, radicals and full-width forms; CJK ideographs. Empty when a list is not embedded.
class CharacterSets {
public:
    static const std::string& korean();
    static const std::string& kana();
    static const std::string& ideographs();
};

} // namespace Tulm
