/*
 * Keeps the candidate list and the highlight of a searchable picker, for document objects and for
 * the coordinate-system catalogue. `refresh` compares the project and a change hash with those of
 * the last build and calls `rebuild` when they differ. `rebuild` lets `collect` gather and filter
 * the candidates, sorts them and finds the highlight again in the new list. Operations that depend
 * on the kind are template specialisations, the others are shared. A leading null entry means
 * "none" and stays out of the sorting.
 */
#include "studio/widgets/FinderContext.h"

#include "studio/document/Identifiable.h"
#include "studio/document/Project.h"

#include "Tulm/Coord/CRS.h"
#include "Tulm/Coord/CRSCatalog.h"

#include <algorithm>
#include <cstring>

namespace Tulm::Studio::IntegrationUI {

using Tulm::Coord::CRS;

namespace {

int32_t changeHashOf(const Project* project, const std::type_info& type) {
    if (!project || type == typeid(void)) {
        return 0;
    }
    return project->typeIndex().changeHash(type);
}

// Byte-wise over the shorter length, the shorter first when equal there.
bool labelLess(const char* a, const char* b) {
    const size_t la = std::strlen(a);
    const size_t lb = std::strlen(b);
    // "Ab" sorts before "Abc": the first two bytes are equal and 2 < 3. Case counts, so "Z" comes
    // before "a".
    const int c = std::memcmp(a, b, std::min(la, lb));
    return c != 0 ? c < 0 : la < lb;
}

} // namespace

// Kind-specific operations.

template <> bool FinderContext<Identifiable>::isBroken(const Identifiable* candidate) const {
    return candidate && candidate->isBroken();
}
template <> bool FinderContext<const CRS>::isBroken(const CRS*) const {
    return false;
}

template <> bool FinderContext<Identifiable>::isRemoved(const Identifiable* candidate) const {
    return candidate && !candidate->isPresent();
}
template <> bool FinderContext<const CRS>::isRemoved(const CRS*) const {
    return false;
}

template <> const char* FinderContext<Identifiable>::label(const Identifiable* candidate) const {
    return candidate ? candidate->displayName() : "";
}
template <> const char* FinderContext<const CRS>::label(const CRS* candidate) const {
    return candidate ? candidate->description.c_str() : "";
}

template <> void FinderContext<Identifiable>::source(std::vector<Identifiable*>& out) const {
    out.clear();
    if (!project || *candidateClass == typeid(void)) {
        return;
    }
    for (Statable* object : project->typeIndex().objectsOf(*candidateClass)) {
        // A null keeps its place here; `collect` drops it, so it cannot pass for the "none" entry.
        out.push_back(object ? object->asIdentifiable() : nullptr);
    }
}
template <> void FinderContext<const CRS>::source(std::vector<const CRS*>& out) const {
    const auto records = Tulm::Coord::CRSCatalog::list();
    out.assign(records.begin(), records.end());
}

template <> void FinderContext<Identifiable>::sort() {
    // Starts after the "none" entry, which stays in front. Objects with equal labels may end up in
    // either order.
    std::sort(list.begin() + static_cast<std::ptrdiff_t>(firstReal()), list.end(),
              [this](const Identifiable* a, const Identifiable* b) {
                  // displayName may use a scratch buffer: copy one side before taking the other.
                  const std::string left = label(a);
                  return labelLess(left.c_str(), label(b));
              });
}
template <> void FinderContext<const CRS>::sort() {} // catalogue order

template <> bool FinderContext<Identifiable>::separatorBetween(const Identifiable*, const Identifiable*) const {
    return false;
}
template <> bool FinderContext<const CRS>::separatorBetween(const CRS* previous, const CRS* next) const {
    return previous && next && previous->kind != next->kind;
}

namespace {

bool passesLiveness(const Identifiable* candidate) {
    return Statable::checkAlive(candidate);
}
bool passesLiveness(const CRS*) {
    return true;
}

} // namespace

// Shared operations.

template <typename T> void FinderContext<T>::refresh(const Project* forProject) {
    listRebuilt = false;
    const int32_t hash = changeHashOf(forProject, *candidateClass);
    if (!built || forProject != project || (*candidateClass != typeid(void) && hash != classChangeHash)) {
        // Set before `rebuild`, because `source` reads the objects from `project`.
        project = forProject;
        classChangeHash = hash;
        rebuild();
    }
    project = forProject;
    classChangeHash = hash;
}

template <typename T> void FinderContext<T>::collect() {
    list.clear();
    // "None" is offered only while no text is typed, so a search lists nothing but matches.
    if (allowNone && (!filterText || filterText->empty())) {
        list.push_back(nullptr);
    }
    std::vector<T*> candidates;
    // A caller's array takes the place of `source`; an empty one falls back to it.
    if (array && arrayCount > 0) {
        candidates.assign(array, array + arrayCount);
    } else {
        source(candidates);
    }
    for (T* candidate : candidates) {
        // The order matters: null and dead pointers must drop out before the filter and `label`
        // use the candidate.
        if (candidate && passesLiveness(candidate) && accepts(candidate) && matchesText(candidate)) {
            list.push_back(candidate);
        }
    }
}

template <typename T> void FinderContext<T>::rebuild() {
    // Asked before `collect` replaces the list, since index 0 means "none" only if the old list
    // began with it.
    const bool hadNone = startsWithNone();
    collect();
    if (sortOption) {
        sort();
    }
    if (highlighted) {
        // Compares addresses only, so a highlighted object that is gone is never dereferenced.
        auto it = std::find(list.begin() + static_cast<std::ptrdiff_t>(firstReal()), list.end(), highlighted);
        if (it != list.end()) {
            index = static_cast<int32_t>(it - list.begin());
        } else {
            highlighted = nullptr;
        }
    }
    if (!highlighted) {
        // Keeps "none" chosen when both the old and the new list start with it; otherwise nothing
        // is highlighted.
        index = (hadNone && index == 0 && startsWithNone()) ? 0 : -1;
    }
    const size_t first = firstReal();
    if (autoSelectFirst && index == -1) {
        if (first < list.size()) {
            // Picks the first real entry: in {null, A, B} that is A at index 1.
            highlighted = list[first];
            index = static_cast<int32_t>(first);
        } else {
            highlighted = nullptr;
        }
    } else if (filterText && !filterText->empty() && first < list.size() && *filterText == label(list[first])) {
        // The typed text is the whole label of the first real entry, which takes the highlight
        // even from another candidate.
        highlighted = list[first];
        index = static_cast<int32_t>(first);
    }
    listRebuilt = true;
    built = true;
}

// Forgets the candidates and the pointers to the caller's data, but leaves the options and `open`
// as they are. With `built` false the next `refresh` rebuilds.
template <typename T> void FinderContext<T>::reset() {
    highlighted = nullptr;
    index = -1;
    candidateClass = &typeid(void);
    filterText = nullptr;
    filter = nullptr;
    current = nullptr;
    list.clear();
    array = nullptr;
    arrayCount = 0;
    project = nullptr;
    classChangeHash = 0;
    listRebuilt = false;
    built = false;
}

template <typename T> void FinderContext<T>::move(int step, bool wrap) {
    // An arrow key over an empty list (the filter matches nothing) has nowhere to go.
    if (step == 0 || list.empty()) {
        return;
    }
    // In 64 bits, so that adding the step cannot overflow.
    int64_t at = index;
    if (highlighted) {
        auto it = std::find(list.begin(), list.end(), highlighted);
        if (it == list.end()) {
            highlighted = nullptr;
            at = -1;
        } else {
            at = it - list.begin();
        }
    }
    const int64_t n = static_cast<int64_t>(list.size());
    if (at < 0 || at >= n) {
        // Without a valid position any step down lands on the first entry and any step up on the
        // last.
        at = step < 0 ? n - 1 : 0;
    } else {
        // With 5 entries, a step of 1 from 4 wraps to 5 % 5 = 0, and -1 from 0 gives -1, then 4.
        // Without wrap both stay where they were.
        at += step;
        if (wrap) {
            at %= n;
            if (at < 0) {
                at += n;
            }
        } else {
            at = std::clamp<int64_t>(at, 0, n - 1);
        }
    }
    index = static_cast<int32_t>(at);
    // On the "none" entry this is null, and `index` alone holds the position for the next move.
    highlighted = list[static_cast<size_t>(at)];
}

template <typename T> bool FinderContext<T>::accepts(const T* candidate) const {
    return !filter || filter(current, candidate);
}

template <typename T> bool FinderContext<T>::matchesText(const T* candidate) const {
    if (!filterText || filterText->empty()) {
        return true;
    }
    // A case-sensitive search for the typed text anywhere in the label.
    return std::strstr(label(candidate), filterText->c_str()) != nullptr;
}

template <typename T> bool FinderContext<T>::isNoneEntry(const T* candidate) const {
    return candidate == nullptr && allowNone;
}

// The bodies are in this source file, so other files can link only these two kinds. The
// instantiations have to follow the specialisations above.
template class FinderContext<Identifiable>;
template class FinderContext<const CRS>;

} // namespace Tulm::Studio::IntegrationUI
