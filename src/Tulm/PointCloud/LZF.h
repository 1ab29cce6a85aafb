#pragma once

#include <cstddef>

namespace Tulm::PointCloudFileFormat {

// Inflates one LZF block (the format of liblzf, used by "binary_compressed" PCD data) into `output`. Returns the
// number of bytes written; 0 with errno set to E2BIG when the output is too small, or to EINVAL when the input is
// corrupt (cut short, or a back-reference before the start of the output). Never reads or writes outside the two
// buffers. Any thread may call it.
size_t lzfDecompress(const void* input, size_t inputLength, void* output, size_t outputCapacity);

} // namespace Tulm::PointCloudFileFormat
