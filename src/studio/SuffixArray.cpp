#include "studio/SuffixArray.h"

namespace Tulm::Studio::IntegrationUI {

bool SuffixArray::compareSuffixes(int32_t a, int32_t b, const int32_t* rank, int32_t k, int32_t n) {
    if (rank[a] != rank[b]) {
        return rank[a] < rank[b];
    }
    // Compared in 64 bits: a start near the end plus a large k must not wrap.
    const int64_t ak = int64_t{a} + k;
    const int64_t bk = int64_t{b} + k;
    if (ak < n && bk < n) {
        return rank[ak] < rank[bk];
    }
    return a > b;
}

} // namespace Tulm::Studio::IntegrationUI
