#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>

namespace Tulm::Studio {

// A read-only input stream over a block of memory: the JSON stream parser reads texts the program carries
// without a copy. The block must outlive the stream. Kept out of namespace std, which may not be extended.
class imemstream : public std::istream {
public:
    imemstream(const char* data, size_t length) : std::istream(&buffer), buffer(data, length) {}

private:
    struct membuf : std::streambuf {
        membuf(const char* data, size_t length) {
            char* begin = const_cast<char*>(data); // the get area is only read
            setg(begin, begin, begin + length);
        }
    };
    membuf buffer;
};

} // namespace Tulm::Studio
