// The registry of type factories, the type-bit rule and the panel registries the factories consult.
#include "studio/document/TypeFactoryRegistry.h"

#include "DocumentTestObjects.h"
#include "studio/document/Registerable.h"

#include <gtest/gtest.h>

#include <bit>
#include <tuple>
#include <utility>

using namespace DocumentTest;

namespace {

// Classes that exist only to be registered here.
template <int N> class Numbered : public Appendix {};
// The registry is one shared instance that keeps the first factory of a class. A class also
// registered elsewhere could already be taken when a test starts.
class Twice : public Appendix {};
class Later : public Appendix {};

// Rotating instead of shifting keeps the rule true at the end of the range: after 0x80000000 comes
// 1, where a shift would give 0.
uint32_t nextBit(uint32_t bit) {
    return std::rotl(bit, 1);
}

// Registers one factory per number, in ascending order, and returns the bits they drew. The
// factories are static because the registry hands back the very pointers it was given, so they
// must outlive this call. The array of base pointers is there because a tuple's elements differ in
// type and cannot be looped over.
template <int... N> std::vector<uint32_t> registerNumbered(std::integer_sequence<int, N...>) {
    static std::tuple<TestFactory<Numbered<N>>...> factories{TestFactory<Numbered<N>>("Numbered")...};
    TypeFactoryBase* inOrder[] = {&std::get<N>(factories)...};
    auto& registry = TypeFactoryRegistry::instance();
    std::vector<uint32_t> bits;
    for (TypeFactoryBase* factory : inOrder) {
        registry.add(factory->typeInfo(), factory, "");
        bits.push_back(registry.find(factory->typeInfo())->typeBit());
    }
    return bits;
}

struct PanelBase {
    virtual ~PanelBase() = default;
    virtual int kind() const = 0;
};
struct FirstPanel : PanelBase {
    int kind() const override { return 1; }
};
struct SecondPanel : PanelBase {
    int kind() const override { return 2; }
};

} // namespace

// Two factories compete for one class. The loser is not returned by find(), but it still uses up a
// bit and its name still enters the registry.
TEST(TypeFactoryRegistry, FirstRegistrationWinsButEveryFactoryDrawsABit) {
    static TestFactory<Twice, 1> first("Twice");
    static TestFactory<Twice, 2> second("TwiceAgain");
    static TestFactory<Later> later("Later");
    auto& registry = TypeFactoryRegistry::instance();
    registry.add(typeid(Twice), &first, "Twice");
    registry.add(typeid(Twice), &second, "TwiceAgain");
    registry.add(typeid(Later), &later, "Later");

    EXPECT_EQ(registry.find(typeid(Twice)), &first);
    EXPECT_EQ(registry.typeNameOf(typeid(Twice)), "Twice");
    EXPECT_EQ(registry.typeByName("Twice"), typeid(Twice));
    // The second name was free, so it leads to the class too, and so to the first factory.
    EXPECT_EQ(registry.typeByName("TwiceAgain"), typeid(Twice));
    EXPECT_EQ(registry.typeBitByName("TwiceAgain"), first.typeBit());
    // Bits are drawn in registration order, the refused factory's included.
    EXPECT_EQ(second.typeBit(), nextBit(first.typeBit()));
    // Two steps after the first factory, not one. If first drew 1, the refused second took 2 and
    // later gets 4.
    EXPECT_EQ(later.typeBit(), nextBit(second.typeBit()));
    EXPECT_EQ(registry.typeBitByName("Later"), later.typeBit());
    EXPECT_EQ(std::popcount(first.typeBit()), 1);
}

// A missing name gives typeid(void), for which find() answers null, so the two calls can be
// chained without a check between them. Names are case-sensitive: testitem fails where TestItem is
// found.
TEST(TypeFactoryRegistry, UnknownNamesLeadToVoidAndNoFactory) {
    registerTestFactories();
    auto& registry = TypeFactoryRegistry::instance();
    for (const char* name : {"", "NoSuchClass", "testitem"}) {
        EXPECT_EQ(registry.typeByName(name), typeid(void)) << name;
        EXPECT_EQ(registry.find(registry.typeByName(name)), nullptr) << name;
        EXPECT_EQ(registry.typeBitByName(name), 0u) << name;
    }
    EXPECT_EQ(registry.typeNameOf(typeid(int)), "");
    // A class entered by name alone has a type but no factory and no bit.
    EXPECT_EQ(registry.typeByName("NamedOnly"), typeid(NamedOnly));
    EXPECT_EQ(registry.typeNameOf(typeid(NamedOnly)), "NamedOnly");
    EXPECT_EQ(registry.find(typeid(NamedOnly)), nullptr);
    EXPECT_EQ(registry.typeBitByName("NamedOnly"), 0u);
    EXPECT_EQ(registry.typeByName("TestItem"), typeid(TestItem));
    EXPECT_EQ(registry.find(typeid(TestItem))->typeInfo(), typeid(TestItem));
}

// Other tests may have drawn bits before, so the starting bit is unknown. Any 32 draws in a row
// still cover the whole word, and the next one repeats the first. With more than 32 factories a
// bit no longer names a single class.
TEST(TypeFactoryRegistry, ThirtyThirdFactoryWrapsRoundToTheFirstBit) {
    const std::vector<uint32_t> bits = registerNumbered(std::make_integer_sequence<int, 33>());
    uint32_t all = 0;
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(std::popcount(bits[i]), 1);
        all |= bits[i];
    }
    EXPECT_EQ(all, 0xFFFFFFFFu); // 32 factories, 32 distinct bits
    EXPECT_EQ(bits[32], bits[0]);
    // A bit, once drawn, stays.
    EXPECT_EQ(TypeFactoryRegistry::instance().find(typeid(Numbered<0>))->typeBit(), bits[0]);
}

// The caller owns what create() returns, hence the unique_ptr. The new object belongs to no
// project and has the id -1. The optional services all answer null by default, so code that asks a
// factory for one must check the result.
TEST(TypeFactoryRegistry, FactoriesMakeFreeObjectsAndCopyNothingByDefault) {
    registerTestFactories();
    TypeFactoryBase* factory = TypeFactoryRegistry::instance().find(typeid(TestItem));
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<Statable> made(factory->create());
    EXPECT_EQ(made->typeInfo(), factory->typeInfo());
    EXPECT_EQ(made->project(), nullptr);
    EXPECT_EQ(made->asIdentifiable()->id, -1);
    EXPECT_NE(made->referenceInfo(), nullptr);
    EXPECT_EQ(factory->cloneItem(nullptr, nullptr, "copy"), nullptr);
    EXPECT_EQ(factory->cloneAppendix(nullptr), nullptr);
    EXPECT_EQ(factory->editable(), nullptr);
    EXPECT_EQ(factory->editableMultiple(), nullptr);
    EXPECT_EQ(factory->dataTableContext(), nullptr);
    EXPECT_EQ(factory->serializer(1, 0), nullptr);
    EXPECT_EQ(factory->deserializer(1, 0), nullptr);
}

// A second registration is not an error: it returns the panel already there, so the caller may get
// an object of another class than it asked for. Here kind() stays 1.
TEST(Registerable, FirstPanelOfAClassStays) {
    using Panels = Registerable<PanelBase>;
    PanelBase* first = Panels::registerType<FirstPanel>(typeid(Later));
    EXPECT_EQ(Panels::registerType<SecondPanel>(typeid(Later)), first);
    EXPECT_EQ(Panels::find(typeid(Later)), first);
    EXPECT_EQ(first->kind(), 1);
    // A class without a panel answers null, whether or not the type registry knows it.
    EXPECT_EQ(Panels::find(typeid(Twice)), nullptr);
}
