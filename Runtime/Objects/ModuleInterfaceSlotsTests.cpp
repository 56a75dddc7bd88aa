#include "Runtime/Objects/ModuleInterfaceSlots.h"

#include <gtest/gtest.h>

namespace
{
// Slots hold opaque pointers; any distinct address stands for a module's object.
template <typename T>
T* FakeInterface()
{
    static char storage;
    return reinterpret_cast<T*>(&storage);
}
} // namespace

TEST(ModuleInterfaceSlots, EveryGetterIsNullBeforeInitializeAndAfterCleanup)
{
#define MODULE_SLOT(Type, Getter, Setter)                                                                    \
    EXPECT_EQ(Getter(), nullptr) << #Getter;                                                                 \
    Setter(FakeInterface<Type>());                                                                           \
    EXPECT_EQ(Getter(), FakeInterface<Type>()) << #Getter;                                                   \
    Setter(nullptr);                                                                                         \
    EXPECT_EQ(Getter(), nullptr) << #Getter;
#define MODULE_GETTER_ONLY(Type, Getter) EXPECT_EQ(Getter(), nullptr) << #Getter;
#define MODULE_SETTER_ONLY(Type, Setter)                                                                     \
    Setter(FakeInterface<Type>());                                                                           \
    Setter(nullptr);
#include "Runtime/Objects/ModuleInterfaceSlots.inc"
#undef MODULE_SLOT
#undef MODULE_GETTER_ONLY
#undef MODULE_SETTER_ONLY

    g_RenderBufferManager = FakeInterface<RenderBufferManager>();
    EXPECT_EQ(GetRenderBufferManager(), FakeInterface<RenderBufferManager>());
    g_RenderBufferManager = nullptr;
    EXPECT_EQ(GetRenderBufferManager(), nullptr);
}

TEST(BoxesOverlapAnyOf4, AnswersPerAxisOverlapWithTouchingIncluded)
{
    // Four unit boxes (half-extent 1) centred at x = 0, 10, 20, 30 on the x axis.
    alignas(16) const float centres[3][4] = {{0, 10, 20, 30}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    alignas(16) const float extents[3][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    struct Case
    {
        float box[6];
        bool overlaps;
    };
    const Case cases[] = {
        {{5, 0, 0, 1, 1, 1}, false},                                     // between two boxes
        {{12, 0, 0, 1, 1, 1}, true},                                     // touches the second on x exactly
        {{12.001f, 0, 0, 1, 1, 1}, false}, {{30, 3, 0, 1, 1, 1}, false}, // x inside the last, y apart
        {{30, 0, -2, 1, 1, 1}, true},                                    // touches the last on z
        {{-15, 0, 0, 40, 1, 1}, true},                                   // reaches the first from far away
        {{20, 0, 0, 0, 0, 0}, true},                                     // a point inside the third
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoxesOverlapAnyOf4(centres, extents, c.box, 1), c.overlaps) << c.box[0] << " " << c.box[1];

    const float several[] = {5, 0, 0, 1, 1, 1, 30, 0, -2, 1, 1, 1};
    EXPECT_TRUE(BoxesOverlapAnyOf4(centres, extents, several, 2));
    EXPECT_FALSE(BoxesOverlapAnyOf4(centres, extents, several, 1));
    EXPECT_FALSE(BoxesOverlapAnyOf4(centres, extents, several, 0));
    EXPECT_FALSE(BoxesOverlapAnyOf4(centres, extents, nullptr, 0));
}
