#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tulm::Studio {
class CommandManager;
} // namespace Tulm::Studio

namespace Tulm::VisualFSM {

class FSM;
class FSMProject;

// The state-machine editor's boxes. Each class has its one box id; a box opened for a project is dismissed when
// the editor's project is replaced (`closeProjectPopups`). Main thread only.

// Asks for a new machine's name and, through the FSM picker, a machine to copy into it.
class PopupNewFSM : public Studio::ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(PopupNewFSM*, int)>;

    PopupNewFSM(int32_t id, uint32_t flags, FSMProject* project, Callback callback);
    static void open(FSMProject* project, Callback callback);

    void onRender() override;
    void onClose(int result) override;
    const char* title() override;
    const char* icon() override;
    void keepStateOf(ConfirmBoxDelegatorBase& earlier) override;

    std::string name;
    FSMProject* project;
    FSM* importSource = nullptr;
    Callback callback;
};

// "Overwrite current FSM project?"
class PopupNewFSMProject : public Studio::ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(PopupNewFSMProject*, int)>;

    PopupNewFSMProject(int32_t id, uint32_t flags, FSMProject* project, Callback callback);

    void onRender() override;
    void onClose(int result) override;
    const char* title() override;
    const char* icon() override;

    FSMProject* project;
    Callback callback;
};

// Shown instead of the editor while its project has no document: the machines come with a project file.
class PopupLoadVLPROJ : public Studio::ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(PopupLoadVLPROJ*, int)>;

    PopupLoadVLPROJ(int32_t id, uint32_t flags, Callback callback);

    void onRender() override;
    void onClose(int result) override;
    const char* title() override;
    const char* icon() override;

    Callback callback;
};

// The machines of a file, to tick those to import. It owns the project read from the file until it closes.
class PopupImportFSM : public Studio::ConfirmBoxDelegatorBase {
public:
    struct Entry {
        FSM* fsm = nullptr;
        bool import = true;
    };
    using Callback = std::function<void(PopupImportFSM*, int)>;

    PopupImportFSM(int32_t id, uint32_t flags, FSMProject* target, std::unique_ptr<FSMProject> scratch,
                   Callback callback);
    ~PopupImportFSM() override;

    void onRender() override;
    void onClose(int result) override;
    const char* title() override;
    const char* icon() override;

    FSMProject* target;
    std::unique_ptr<FSMProject> scratch;
    // One per machine of the file but its preset, which a project makes for itself.
    std::vector<Entry> entries;
    Callback callback;
};

// A new machine of the project, copied from `source` when given, made current: one undo step.
FSM* createNewFSM(Studio::CommandManager& commands, FSMProject* project, const std::string& name, FSM* source);
// What the new-machine box does when confirmed: an empty name becomes "(new FSM)" or the copied machine's name
// with " (imported)".
void onNewFSMConfirmed(PopupNewFSM* box, int result);
// Imports the ticked machines with fresh uuids and merges the file's flags, one undo step.
void onImportConfirmed(PopupImportFSM* box, int result);
// Dismisses the boxes that hold pointers into the editor's project.
void closeProjectPopups();

} // namespace Tulm::VisualFSM
