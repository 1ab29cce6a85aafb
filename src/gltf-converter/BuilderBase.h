#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace GltfComponent {

// Common ground of the glTF builders: which fields were given (one bit each, in the builder's field order), and
// the validation protocol that gathers every broken rule into one error text instead of stopping at the first.
class BuilderBase {
public:
    virtual ~BuilderBase();

    // Tests every rule and returns whether all hold; never throws. The error text starts again at each call.
    virtual bool validate(bool writeErrors) = 0;
    // The builder's name, which starts its error text.
    virtual const std::string& name() const;

    const std::string& errorText() const { return m_errorText; }

protected:
    BuilderBase() = default;
    BuilderBase(const BuilderBase&) = default;
    BuilderBase(BuilderBase&&) = default;
    BuilderBase& operator=(const BuilderBase&) = default;
    BuilderBase& operator=(BuilderBase&&) = default;

    void startValidation(bool writeErrors);
    void addError(std::string_view message);
    // Throws GltfComponentBuildFailure with the error text.
    [[noreturn]] void fail() const;

    bool isSet(int bit) const { return (m_setMask >> bit) & 1u; }
    void markSet(int bit) { m_setMask |= 1u << bit; }
    bool ok() const { return m_ok; }

private:
    std::uint32_t m_setMask = 0;
    std::string m_errorText;
    bool m_writeErrors = true;
    bool m_ok = true;
};

} // namespace GltfComponent
