/*
 * Error gathering for the builders: startValidation resets the verdict and the text, each addError
 * clears the verdict, and fail throws what has been gathered.
 */
#include "gltf-converter/BuilderBase.h"

#include "gltf-converter/GltfComponentBuildFailure.h"

namespace GltfComponent {

BuilderBase::~BuilderBase() = default;

const std::string& BuilderBase::name() const {
    static const std::string empty;
    return empty;
}

void BuilderBase::startValidation(bool writeErrors) {
    m_ok = true;
    m_writeErrors = writeErrors;
    m_errorText = name();
    m_errorText +=
        writeErrors ? " failed build: List of errors: \n" : " failed build: Writing Error Messages is Disabled.";
}

// The verdict falls even when messages are disabled; only the text is then left out.
void BuilderBase::addError(std::string_view message) {
    m_ok = false;
    if (m_writeErrors) {
        m_errorText += '\t';
        m_errorText += message;
        m_errorText += '\n';
    }
}

void BuilderBase::fail() const {
    throw GltfComponentBuildFailure(m_errorText);
}

} // namespace GltfComponent
