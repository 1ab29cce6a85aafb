/*
 * Gives the command tests a document tree with one stage and one layer, a command manager over its
 * own pool, and a model that counts its link notifications. Tests add items named by letters, run
 * commands on them and compare a layer's order as a string. The undo and redo helpers queue a
 * control command and flush, so whatever else is still queued runs along with them.
 */
#pragma once

#include "studio/commands/CommandManager.h"
#include "studio/commands/CommandPool.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/DocumentTreeObjects.h"

#include "RecordingCommand.h"

#include <string>

namespace CommandTests {

using namespace DocumentTree;

// A model that counts how often the objects linking to it are told about it.
class LinkedModel : public FakeModel {
public:
    const std::type_info& typeInfo() const override { return typeid(LinkedModel); }
    TypeFactoryBase* typeFactory() const override;
    void notifyLinks() override { ++notified; }

    int notified = 0;
};

class LinkedModelFactory final : public DocumentTypeFactory<LinkedModel, LinkedModelFactory> {
public:
    const char* typeName() const override { return "LinkedModel"; }
    Statable* create() const override { return new LinkedModel(); }
};

inline TypeFactoryBase* LinkedModel::typeFactory() const { return &LinkedModelFactory::instance(); }

// Being inline, this is one variable across the test files that include the header, so the factory
// is registered once per program.
inline const bool registeredLinkedModel = [] {
    TypeFactoryRegistry::instance().add(typeid(LinkedModel), &LinkedModelFactory::instance(), "LinkedModel");
    return true;
}();

// A project with one stage and a manager over a pool of its own.
class CommandFixture : public TreeFixture {
protected:
    CommandFixture() {
        pool.grow();
        stage = addStage();
        layer = addLayer(stage);
    }
    // Runs before the members and the TreeFixture base are destroyed, so the commands are released
    // first.
    ~CommandFixture() override { manager.clear(); }

    // Items named by letters, in order.
    std::vector<LinkedModel*> addItems(Layer* target, const std::string& names) {
        std::vector<LinkedModel*> made;
        for (char c : names) {
            made.push_back(addItem<LinkedModel>(target, std::string(1, c)));
        }
        return made;
    }
    static std::string order(const Layer* target) {
        std::string text;
        for (const Item* item : target->items) {
            text += item->name;
        }
        return text;
    }
    void undo() {
        manager.execute<Tulm::Studio::CommandUndo>();
        manager.flush();
    }
    void redo() {
        manager.execute<Tulm::Studio::CommandRedo>();
        manager.flush();
    }

    // Declared before the manager and so destroyed after it, since the manager hands its commands
    // back to this pool.
    Tulm::Studio::CommandPool pool;
    Tulm::Studio::CommandManager manager{&pool, 32};
    Stage* stage = nullptr;
    Layer* layer = nullptr;
};

} // namespace CommandTests
