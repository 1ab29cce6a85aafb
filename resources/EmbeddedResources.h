#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Files built into the executable at build time (compiled materials, fonts, tables, templates, the coordinate
// database), so the program runs from any folder. Every embedded file is followed by one NUL byte that is not
// part of its size, so text files can be read as C strings.
namespace Tulm::EmbeddedResources {

// The file's bytes, or an empty span when nothing is embedded under that name.
std::span<const uint8_t> find(std::string_view name);

// Names of every embedded file, in build order.
std::vector<std::string_view> names();

// Gives the memory pages the file's bytes occupy back to the system. The bytes stay readable: the system reads
// them again from the program's file when they are touched. For a large file read once in full (a font face an
// atlas was built from, a file parsed into a copy), which would otherwise stay resident for the whole run.
void release(std::string_view name);

namespace detail {
struct Entry {
    const char* name;
    const unsigned char* begin;
    const unsigned char* end;
};
extern const Entry kEntries[];
} // namespace detail

} // namespace Tulm::EmbeddedResources
