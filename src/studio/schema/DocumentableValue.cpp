/*
 * Implements a tagged storage block that holds one of several kinds in place. Small plain kinds
 * are copied in as bytes, strings and lists are constructed inside the block, and a matrix keeps
 * only a pointer there to 16 doubles on the heap. Each setter reuses an object of the same kind,
 * and otherwise calls reset before building the new one, so the kind always tells reset what to
 * destroy.
 */
#include "studio/schema/DocumentableValue.h"

#include "studio/schema/DocumentableValueWatch.h"

#include <cstring>
#include <type_traits>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The limit is 24 bytes with 8-byte doubles: four floats take 16 and three doubles exactly 24.
// clone copies the same number of bytes, so change both together.
template <typename T> constexpr bool kInline = std::is_trivially_copyable_v<T> && sizeof(T) <= 3 * sizeof(double);

} // namespace

static_assert(sizeof(std::string) <= DocumentableValue::kStorageSize);
static_assert(sizeof(DocumentableValue::List) <= DocumentableValue::kStorageSize);
static_assert(sizeof(double*) <= DocumentableValue::kStorageSize);

DocumentableValue::DocumentableValue() : kind(&typeid(void)) {
    std::memset(storage, 0, sizeof(storage));
}

DocumentableValue::~DocumentableValue() {
    reset();
    // Watchers are told here and not in reset, because a value that is emptied or changes kind
    // still exists. Children report themselves as their list is freed.
    DocumentableValueWatch::released(this);
}

template <typename T> void DocumentableValue::set(const T& v) {
    static_assert(kInline<T>);
    if (!is<T>()) {
        reset();
        kind = &typeid(T);
    }
    std::memcpy(storage, &v, sizeof(T));
}

// set is defined in this source only, so a new inline kind needs a line here and an extern one in
// the header.
template void DocumentableValue::set<bool>(const bool&);
template void DocumentableValue::set<int>(const int&);
template void DocumentableValue::set<float>(const float&);
template void DocumentableValue::set<double>(const double&);
template void DocumentableValue::set<std::array<float, 2>>(const std::array<float, 2>&);
template void DocumentableValue::set<std::array<float, 3>>(const std::array<float, 3>&);
template void DocumentableValue::set<std::array<float, 4>>(const std::array<float, 4>&);
template void DocumentableValue::set<std::array<double, 2>>(const std::array<double, 2>&);
template void DocumentableValue::set<std::array<double, 3>>(const std::array<double, 3>&);

void DocumentableValue::setString(const std::string* v) {
    if (!is<std::string>()) {
        reset();
        new (storage) std::string();
        kind = &typeid(std::string);
    }
    if (v) {
        *get<std::string>() = *v;
    }
}

DocumentableValue* DocumentableValue::makeList() {
    if (!is<List>()) {
        reset();
        new (storage) List();
        kind = &typeid(List);
    }
    return this;
}

double* DocumentableValue::setMatrix(const double* v) {
    if (!is<Matrix>()) {
        reset();
        // Allocated before the kind changes: if new throws, the value is still void and the
        // destructor has nothing to free.
        double* block = new double[16]();
        std::memcpy(storage, &block, sizeof(block));
        kind = &typeid(Matrix);
    }
    double* block = matrix();
    if (v) {
        std::memcpy(block, v, 16 * sizeof(double));
    }
    return block;
}

void DocumentableValue::reset() {
    if (is<Matrix>()) {
        delete[] matrix();
    } else if (is<std::string>()) {
        std::destroy_at(get<std::string>());
    } else if (is<List>()) {
        List* children = get<List>();
        // Last to first, each subtree freed before its list goes.
        while (!children->empty()) {
            children->pop_back();
        }
        std::destroy_at(children);
    } else {
        // Inline kinds own nothing, so dropping the kind is enough; their bytes stay until the
        // next write.
        kind = &typeid(void);
        return;
    }
    std::memset(storage, 0, sizeof(storage));
    kind = &typeid(void);
}

std::unique_ptr<DocumentableValue> DocumentableValue::clone() const {
    auto copy = std::make_unique<DocumentableValue>();
    if (is<std::string>()) {
        copy->setString(get<std::string>());
    } else if (const List* children = list()) {
        List* target = copy->makeList()->get<List>();
        target->reserve(children->size());
        for (const auto& child : *children) {
            // Copies the whole subtree, one level of recursion per nested list. Children must not
            // be null.
            target->push_back(child->clone());
        }
    } else if (is<Matrix>()) {
        copy->setMatrix(matrix());
    } else if (!empty()) {
        // Copies the full inline size whatever the kind, which saves a case per type.
        std::memcpy(copy->storage, storage, 3 * sizeof(double));
        copy->kind = kind;
    }
    return copy;
}

} // namespace Tulm::Studio::IntegrationUI
