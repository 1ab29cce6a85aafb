#pragma once

#include <cstddef>
#include <cstdint>

// One input of the project-file fuzzer: the bytes are taken as a `.vlproj` text and read into a fresh project
// the way opening a file does. When it reads, the project is written and the text read again, which must
// succeed: a file the program writes must always open. A libFuzzer harness calls it from its
// LLVMFuzzerTestOneInput; the seeded mutator of ProjectFileFuzz.cpp calls it in the test suite. Returns 0, or
// aborts on a broken promise.
int projectFileFuzzOne(const uint8_t* data, size_t size);
