#pragma once

// The document tree fixture with assets and a view, for the AR classes' tests. Nothing here registers a class:
// the AR registrations must stay the first (ARRegistrationTestSupport.cpp).
#include "ScratchFolder.h"
#include "studio/document/Asset.h"
#include "studio/document/DocumentTreeFixture.h"

#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Screen.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace ARTest {

using namespace Tulm::Studio::IntegrationUI;

class ProjectFixture : public DocumentTree::TreeFixture {
protected:
    // An asset of the file in the scratch folder, written with `bytes` unless they are empty.
    Asset* addAsset(const std::string& name, const std::string& bytes = "") {
        const std::string path = (folder / name).string();
        if (!bytes.empty()) {
            std::ofstream(path, std::ios::binary) << bytes;
        }
        return addAssetAt(path);
    }
    Asset* addAssetAt(const std::string& path) {
        auto* asset = project->create<Asset>(std::filesystem::path(path).filename().string());
        asset->setFilePath(path, true);
        asset->assetType = Asset::typeForPath(path);
        project->assets.push_back(asset);
        return asset;
    }

    // A small view whose camera looks down -z from (0, 0, 60) with a 60 degree lens; the caller destroys it through
    // the context.
    Tulm::Screen* makeView() const {
        auto* screen = new Tulm::Screen(project->context);
        screen->setViewport(0, 0, 64, 48);
        screen->getCamera()->setModelMatrix(mat4::translation(double3(0.0, 0.0, 60.0)));
        screen->getCamera()->setCustomProjection(mat4::perspective(60.0, 64.0 / 48.0, 0.1, 1000.0), 0.1, 1000.0);
        return screen;
    }

    ScratchFolder folder;
};

} // namespace ARTest

#include "studio/commands/CommandContext.h"
#include "studio/commands/CommandManager.h"
#include "studio/commands/ControlCommands.h"
#include "studio/core/GlobalContext.h"

namespace ARTest {

// The fixture's project as the editor's current one, with the map editor's history, for the actions that work on
// the current project and its selection.
class CurrentProjectFixture : public ProjectFixture {
protected:
    CurrentProjectFixture() {
        global->project = project;
        global->context = project->context;
    }
    ~CurrentProjectFixture() override {
        history().clear();
        global->project = saved;
        global->context = savedContext;
    }
    static Tulm::Studio::CommandManager& history() { return CommandContext::Instance().manager; }
    static void flush() { history().flush(); }
    static void undo() {
        history().execute<Tulm::Studio::CommandUndo>();
        history().flush();
    }
    static void redo() {
        history().execute<Tulm::Studio::CommandRedo>();
        history().flush();
    }
    void select(std::initializer_list<Identifiable*> objects) {
        Selection& selection = project->selection();
        selection.mixedSelectionAllowed = true;
        selection.Clear();
        for (Identifiable* object : objects) {
            selection.Add(object);
        }
    }

    Tulm::Studio::GlobalContext* global = Tulm::Studio::GlobalContext::Instance();
    Project* saved = global->project;
    Tulm::Context* savedContext = global->context;
};

} // namespace ARTest
