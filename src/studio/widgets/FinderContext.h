#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace Tulm::Coord {
struct CRS;
}

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Project;

// The common base of the finders of either kind, so that one map owns them all.
class FinderContextBase {
public:
    virtual ~FinderContextBase() = default;
};

// The state of a searchable picker: its candidate list for the current project, narrowed by the caller's filter
// and the typed text, and the highlighted candidate the arrow keys move. T is `Identifiable` (document objects of
// one class) or `const Coord::CRS` (the coordinate-system catalogue). A list starting with a null entry offers
// "none". Main thread only.
template <typename T> class FinderContext : public FinderContextBase {
public:
    using Filter = std::function<bool(const T* current, const T* candidate)>;

    virtual void refresh(const Project* forProject);
    virtual void collect();
    virtual void rebuild();
    virtual void reset();
    virtual void move(int step, bool wrap);
    virtual bool accepts(const T* candidate) const;
    virtual bool matchesText(const T* candidate) const;
    virtual const char* label(const T* candidate) const;
    virtual bool isNoneEntry(const T* candidate) const;
    virtual bool isBroken(const T* candidate) const;
    virtual bool isRemoved(const T* candidate) const;
    virtual void source(std::vector<T*>& out) const;
    virtual void sort();
    virtual bool separatorBetween(const T* previous, const T* next) const;

    // Options.
    bool allowNone = true;
    bool sortOption = true;
    bool autoSelectFirst = true;
    bool mirrorLabel = true;

    T* highlighted = nullptr;
    int32_t index = -1;
    const std::type_info* candidateClass = &typeid(void);
    std::string* filterText = nullptr;
    Filter filter;
    T* current = nullptr;
    std::vector<T*> list;
    T* const* array = nullptr;
    int64_t arrayCount = 0;
    const Project* project = nullptr;
    int32_t classChangeHash = 0;
    bool listRebuilt = false;
    bool open = false;
    const char* noneText = "-";

protected:
    // Whether the list was built since the last reset: a finder opened while no project is current (the
    // catalogue needs none) still builds its list once.
    bool built = false;

    bool startsWithNone() const { return !list.empty() && list.front() == nullptr; }
    size_t firstReal() const { return startsWithNone() ? 1 : 0; }
};

// Instantiated for both kinds in the source file.

} // namespace Tulm::Studio::IntegrationUI
