#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// One node of a schema-driven document's content tree: a flag, a number, a small vector, a text, a list of child
// values or nothing. The kind names what lies at the start of storage, in its own layout, so editors hand pointers
// into storage straight to widgets. Values are heap objects owned by the list that holds them (or by a document
// holder for a root); `clone` is the only way to copy one. Main thread only.
class alignas(64) DocumentableValue {
public:
    using List = std::vector<std::unique_ptr<DocumentableValue>>;
    using Matrix = std::array<double, 16>;
    static constexpr size_t kStorageSize = sizeof(std::string) > sizeof(List)
                                               ? (sizeof(std::string) > 3 * sizeof(double) ? sizeof(std::string)
                                                                                           : 3 * sizeof(double))
                                               : (sizeof(List) > 3 * sizeof(double) ? sizeof(List)
                                                                                    : 3 * sizeof(double));

    DocumentableValue();
    ~DocumentableValue();
    DocumentableValue(const DocumentableValue&) = delete;
    DocumentableValue& operator=(const DocumentableValue&) = delete;

    template <typename T> bool is() const { return *kind == typeid(T); }
    const std::type_info& type() const { return *kind; }
    bool empty() const { return *kind == typeid(void); }

    // The object in storage; only after `is<T>()` said so (or for reading a fresh value's zero bytes as an int).
    template <typename T> T* get() { return std::launder(reinterpret_cast<T*>(storage)); }
    template <typename T> const T* get() const { return std::launder(reinterpret_cast<const T*>(storage)); }

    // For the inline kinds: bool, int, float, double and the float arrays of 2 to 4 and double arrays of 2 and 3.
    template <typename T> void set(const T& v);
    // An empty text when the kind changes; a null argument keeps the text already there.
    void setString(const std::string* v);
    // Keeps a list that is already there, children and all.
    DocumentableValue* makeList();
    // A zeroed block of 16 doubles when the kind changes; a null argument keeps the block's contents.
    double* setMatrix(const double* v);
    double* matrix() const { return is<Matrix>() ? *std::launder(reinterpret_cast<double* const*>(storage)) : nullptr; }

    List* list() { return is<List>() ? get<List>() : nullptr; }
    const List* list() const { return is<List>() ? get<List>() : nullptr; }
    std::string* string() { return is<std::string>() ? get<std::string>() : nullptr; }

    // Frees what the value owns; the kind becomes void.
    void reset();
    std::unique_ptr<DocumentableValue> clone() const;

private:
    alignas(std::max_align_t) unsigned char storage[kStorageSize];
    const std::type_info* kind;
};

extern template void DocumentableValue::set<bool>(const bool&);
extern template void DocumentableValue::set<int>(const int&);
extern template void DocumentableValue::set<float>(const float&);
extern template void DocumentableValue::set<double>(const double&);
extern template void DocumentableValue::set<std::array<float, 2>>(const std::array<float, 2>&);
extern template void DocumentableValue::set<std::array<float, 3>>(const std::array<float, 3>&);
extern template void DocumentableValue::set<std::array<float, 4>>(const std::array<float, 4>&);
extern template void DocumentableValue::set<std::array<double, 2>>(const std::array<double, 2>&);
extern template void DocumentableValue::set<std::array<double, 3>>(const std::array<double, 3>&);

} // namespace Tulm::Studio::IntegrationUI
