/*
 * Reads one input as project text and, if that gives a project, writes it out and reads the result
 * back, aborting the process when the second read fails.
 */
#include "ProjectFileFuzzTarget.h"

#include "SharedContext.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace Tulm::Studio::IntegrationUI;

int projectFileFuzzOne(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ProjectPointer project = ProjectFile::read(text, sharedContext(), "/fuzz/p.vlproj");
    if (!project) {
        return 0;
    }
    const std::string written = ProjectFile::toText(*project);
    ProjectPointer again = ProjectFile::read(std::string_view(written), sharedContext(), "/fuzz/p.vlproj");
    if (!again) {
        // abort() ends the process, so the written text goes to stderr first.
        std::fprintf(stderr, "projectFileFuzzOne: a written project does not read back:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
