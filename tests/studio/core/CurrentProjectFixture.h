#pragma once

// A document tree that is the editor's current project, with the map editor's history stepped as a frame does.
#include "studio/core/GlobalContext.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/ControlCommands.h"

#include "studio/document/DocumentTreeObjects.h"

class CurrentProjectFixture : public DocumentTree::TreeFixture {
protected:
    CurrentProjectFixture() {
        manager().clear();
        Tulm::Studio::GlobalContext::Instance()->SetProject(project);
    }
    ~CurrentProjectFixture() override {
        manager().clear();
        Tulm::Studio::GlobalContext::Instance()->SetProject(nullptr);
    }
    static Tulm::Studio::CommandManager& manager() {
        return Tulm::Studio::IntegrationUI::CommandContext::Instance().manager;
    }
    void flush() {
        manager().flush();
        frame();
    }
    int32_t entries() const { return manager().history().count(); }
    void undo() {
        manager().execute<Tulm::Studio::CommandUndo>();
        flush();
    }
};
