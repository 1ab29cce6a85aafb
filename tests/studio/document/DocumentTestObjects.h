#pragma once

// Small document classes and factories for the tests: the real kinds are not needed to exercise the services
// every document object shares.
#include "studio/document/Appendix.h"
#include "studio/document/Identifiable.h"
#include "studio/document/TypeFactoryBase.h"
#include "studio/document/TypeFactoryRegistry.h"

#include <string>
#include <vector>

namespace DocumentTest {

using namespace Tulm::Studio::IntegrationUI;

// Records what the services call on it.
class TestItem : public Identifiable {
public:
    const std::type_info& typeInfo() const override { return typeid(TestItem); }
    const char* typeName() const override { return "TestItem"; }
    const char* typeLabel() const override { return "Geometry"; }
    void initialize() override { ++initialized; }
    void onLinkRemoved(Identifiable* target) override { removedTargets.push_back(target); }

    int initialized = 0;
    std::vector<Identifiable*> removedTargets;
};

// Appends its name to a shared log on update and overlay.
class LoggingAppendix : public Appendix {
public:
    const std::type_info& typeInfo() const override { return typeid(LoggingAppendix); }
    const char* typeName() const override { return "LoggingAppendix"; }
    void update() override { log("update"); }
    void renderOverlay(Tulm::SceneVisitor*, float) override { log("overlay"); }

    void log(const char* what) {
        if (journal) {
            journal->push_back(label + ":" + what);
        }
    }

    std::string label;
    std::vector<std::string>* journal = nullptr;
};

class OtherAppendix : public LoggingAppendix {
public:
    const std::type_info& typeInfo() const override { return typeid(OtherAppendix); }
    const char* typeName() const override { return "OtherAppendix"; }
};

// A class that is registered by name only, with no factory.
class NamedOnly : public Appendix {};

// The usual factory shape; `Tag` keeps factories of one class apart, each with its own type bit.
template <typename T, int Tag = 0> class TestFactory : public TypeFactoryBase {
public:
    explicit constexpr TestFactory(const char* name) : name(name) {}
    const std::type_info& typeInfo() const override { return typeid(T); }
    const char* typeName() const override { return name; }
    uint32_t typeBit() const override {
        static const uint32_t bit = drawTypeBit();
        return bit;
    }
    Statable* create() const override { return new T(); }

private:
    const char* name;
};

// Registers the test classes once per process; later calls find them registered and draw no further bits.
inline void registerTestFactories() {
    static TestFactory<TestItem> item("TestItem");
    static TestFactory<LoggingAppendix> logging("LoggingAppendix");
    static TestFactory<OtherAppendix> other("OtherAppendix");
    auto& registry = TypeFactoryRegistry::instance();
    registry.add(typeid(TestItem), &item, "TestItem");
    registry.add(typeid(LoggingAppendix), &logging, "LoggingAppendix");
    registry.add(typeid(OtherAppendix), &other, "OtherAppendix");
    registry.add(typeid(NamedOnly), nullptr, "NamedOnly");
}

} // namespace DocumentTest
