/*
 * Pins names to literal indices, array sizes and property ids, so that an edit of the name list
 * which renumbers a parameter shows up here. Most tests use a fixture that makes sure the registry
 * exists; one frees and rebuilds it, and one reaches it through the property-name system's
 * start-up. The registry is global to the process and stays alive between tests. The remaining
 * tests cover the start values of the value block and the filling of per-draw slots.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// There is no TearDown: Init keeps an existing registry, so each test finds one whatever ran
// before it.
struct BuiltinShaderParamNamesTest : testing::Test
{
    void SetUp() override { InitBuiltinShaderParamNames(); }
};

struct ParamResolution
{
    const char* name;
    int index;
    // Left at 0 in the texture rows, where it is not compared.
    int elements;
};
} // namespace

TEST_F(BuiltinShaderParamNamesTest, VectorNamesAliasesAndArrayNamesResolveToTheirIndex)
{
    // The size belongs to the index, not to the name. The single name nimbo_LightColor0 reports 8
    // because an array starts at 0, while nimbo_LightColor1 lies inside that run and reports 1. In
    // the same way _ShadowOffsets3 is 45 + 3 = 48 with size 1.
    for (const ParamResolution& r :
         {ParamResolution{"nimbo_LightColor", 0, 8}, ParamResolution{"nimbo_LightColor0", 0, 8},
          ParamResolution{"glstate_light0_diffuse", 0, 8}, ParamResolution{"nimbo_LightColor1", 1, 1},
          ParamResolution{"glstate_light3_spotDirection", 19, 1}, ParamResolution{"glstate_light2_attenuation", 26, 1},
          ParamResolution{"_ShadowOffsets", 45, 4}, ParamResolution{"_ShadowOffsets3", 48, 1},
          ParamResolution{"nimbo_ShadowSplitSpheres", 53, 4}, ParamResolution{"_Time", 70, 1},
          ParamResolution{"nimbo_CameraWorldClipPlanes", 85, 6}, ParamResolution{"nimbo_StereoEyeIndex", 109, 1}})
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinVectorParam(r.name, &index)) << r.name;
        EXPECT_EQ(index, r.index) << r.name;
        EXPECT_EQ(GetBuiltinVectorParamArraySize(index), r.elements) << r.name;
    }
}

TEST_F(BuiltinShaderParamNamesTest, NamesOutsideTheTablesAreNotBuiltInAndLeaveTheIndex)
{
    // Case differs, a strict prefix that the search stops next to, a name past the last index.
    for (const char* name :
         {"_time", "_Shadow", "_ShadowOffset", "nimbo_LightColor8", "", "nimbo_lightcolor0"})
    {
        // A marker value: a failed lookup must leave it alone, not even store -1.
        int index = 77;
        EXPECT_FALSE(IsBuiltinVectorParam(name, &index)) << name;
        EXPECT_EQ(index, 77) << name;
        EXPECT_FALSE(IsBuiltinMatrixParam(name, &index)) << name;
        EXPECT_FALSE(IsBuiltinTextureParam(name, &index)) << name;
    }
    // A null name is simply not built in, and a null out pointer is allowed for a name that is
    // found.
    EXPECT_FALSE(IsBuiltinVectorParam(nullptr));
    EXPECT_TRUE(IsBuiltinVectorParam("_Time", nullptr));
}

TEST_F(BuiltinShaderParamNamesTest, MatrixPerDrawAndTextureNamesResolveToTheirIndex)
{
    // Six spellings share the first shadow matrix. The run of 4 covers 6 to 9, which is why
    // _World2Shadow3 below resolves to 9.
    for (const char* name : {"_World2Shadow", "_World2Shadow0", "nimbo_World2Shadow", "nimbo_World2Shadow0",
                             "nimbo_WorldToShadow", "nimbo_WorldToShadow0"})
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinMatrixParam(name, &index)) << name;
        EXPECT_EQ(index, 6) << name;
    }
    EXPECT_EQ(GetBuiltinMatrixParamArraySize(6), 4);
    EXPECT_EQ(GetBuiltinMatrixParamArraySize(7), 1);
    int index = -1;
    EXPECT_TRUE(IsBuiltinMatrixParam("_World2Shadow3", &index));
    EXPECT_EQ(index, 9);
    EXPECT_TRUE(IsBuiltinMatrixParam("_LightMatrix0", &index));
    EXPECT_EQ(index, 15);

    EXPECT_TRUE(IsBuiltinPerDrawMatrixParam("_Object2World", &index));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(IsBuiltinPerDrawMatrixParam("_World2Object", &index));
    EXPECT_EQ(index, 3);
    // Per-draw matrices are a kind of their own.
    EXPECT_FALSE(IsBuiltinMatrixParam("_Object2World"));

    // The two spellings of grey are separate textures with an index each, not aliases of one
    // another.
    for (const ParamResolution& r : {ParamResolution{"grey", 4, 0}, ParamResolution{"gray", 3, 0},
                                ParamResolution{"greyscaleRamp", 6, 0}, ParamResolution{"grayscaleRamp", 5, 0},
                                ParamResolution{"white", 0, 0}, ParamResolution{"nimbo_ProbeVolumeSH", 21, 0}})
    {
        EXPECT_TRUE(IsBuiltinTextureParam(r.name, &index)) << r.name;
        EXPECT_EQ(index, r.index) << r.name;
    }
}

TEST_F(BuiltinShaderParamNamesTest, TablesHoldEveryNameSortedInByteOrder)
{
    const BuiltinShaderParamNames* registry = GetBuiltinShaderParamNames();
    ASSERT_NE(registry, nullptr);
    // In the order of the Kind enum; own names, aliases and array names are counted together.
    const size_t expected[BuiltinShaderParamNames::kKindCount] = {8, 133, 37, 22};
    for (int kind = 0; kind < BuiltinShaderParamNames::kKindCount; ++kind)
    {
        const dynamic_array<BuiltinShaderParamName>& names =
            registry->GetNames(static_cast<BuiltinShaderParamNames::Kind>(kind));
        EXPECT_EQ(names.size(), expected[kind]) << kind;
        // Strictly less also rules out duplicates. Of two equal names the binary search would
        // reach just one, and the other's index could be lost.
        for (size_t i = 1; i < names.size(); ++i)
            EXPECT_LT(strcmp(names[i - 1].name, names[i].name), 0)
                << names[i - 1].name << " " << names[i].name;
    }
}

TEST_F(BuiltinShaderParamNamesTest, EveryOwnNameResolvesBackToItsIndex)
{
    // A function pointer carries no default arguments, so find needs its out index spelled out in
    // the loop.
    struct Kind
    {
        int count;
        const char* (*name)(int);
        bool (*find)(const char*, int*);
    };
    for (const Kind& kind :
         {Kind{kShaderInstanceMatCount, &GetBuiltinPerDrawMatrixParamName, &IsBuiltinPerDrawMatrixParam},
          Kind{kShaderVecCount, &GetBuiltinVectorParamName, &IsBuiltinVectorParam},
          Kind{kShaderMatCount, &GetBuiltinMatrixParamName, &IsBuiltinMatrixParam},
          Kind{kShaderTexCount, &GetBuiltinTextureParamName, &IsBuiltinTextureParam}})
    {
        for (int i = 0; i < kind.count; ++i)
        {
            int index = -1;
            EXPECT_TRUE(kind.find(kind.name(i), &index)) << kind.name(i);
            EXPECT_EQ(index, i) << kind.name(i);
        }
        // The count itself is the first index past the end, so this and -1 test both edges of the
        // range.
        EXPECT_STREQ(kind.name(kind.count), "");
        EXPECT_STREQ(kind.name(-1), "");
    }
}

TEST(BuiltinShaderParamNames, OwnNamesNeedNoRegistryAndASecondInitKeepsTheFirst)
{
    // Earlier tests may have left a registry behind, so it is freed first to get the state without
    // one.
    CleanupBuiltinShaderParamNames();
    EXPECT_EQ(GetBuiltinShaderParamNames(), nullptr);
    EXPECT_STREQ(GetBuiltinVectorParamName(0), "nimbo_LightColor0");
    EXPECT_STREQ(GetBuiltinMatrixParamName(1), "nimbo_MatrixV");
    EXPECT_STREQ(GetBuiltinPerDrawMatrixParamName(2), "nimbo_ObjectToWorld");
    // Answered by the scan of the static array list, and equal to what the registry gives.
    EXPECT_EQ(GetBuiltinVectorParamArraySize(0), 8);
    // A real built-in name, refused just because no registry exists.
    EXPECT_FALSE(IsBuiltinVectorParam("nimbo_LightColor0"));

    InitBuiltinShaderParamNames();
    const BuiltinShaderParamNames* first = GetBuiltinShaderParamNames();
    ASSERT_NE(first, nullptr);
    InitBuiltinShaderParamNames();
    // The same address proves that the second call did not build a new object. The registry is
    // left in place for the tests that follow.
    EXPECT_EQ(GetBuiltinShaderParamNames(), first);
    EXPECT_TRUE(IsBuiltinVectorParam("nimbo_LightColor0"));
}

TEST(BuiltinShaderParamNames, PropertyNamesBindBuiltInNamesToTheirKindAndIndex)
{
    // The start-up path: the property-name system's runtime static builds this registry first.
    ExecutePendingRuntimeStaticInitializers();
    ASSERT_NE(GetBuiltinShaderParamNames(), nullptr);
    struct Binding
    {
        const char* name;
        uint32_t id;
    };
    // The expected id is the kind's bits OR the index: _Time is 70, or 0x46, giving 0x40000046,
    // and nimbo_ProbeVolumeSH is 21, or 0x15, giving 0xC0000015.
    for (const Binding& b : {Binding{"nimbo_LightColor0", 0x40000000u},
                             Binding{"glstate_light0_diffuse", 0x40000000u}, Binding{"_Time", 0x40000046u},
                             Binding{"nimbo_MatrixV", 0x80000001u}, Binding{"_World2Shadow", 0x80000006u},
                             Binding{"white", 0xC0000000u}, Binding{"nimbo_ProbeVolumeSH", 0xC0000015u}})
    {
        FastPropertyName property;
        property.Init(b.name);
        // The stored index is signed, and ids with the top bit set are negative, so the comparison
        // is made unsigned.
        EXPECT_EQ(static_cast<uint32_t>(property.index), b.id) << b.name;
    }

    // Any other name, per-draw matrices included, takes the next counter id.
    static int s_Run = 0;
    // The counter gives a new name on every repeat within one process. A name bound in an earlier
    // round would keep its old id and not take the next one.
    const std::string fresh = "_NotABuiltinParameterName" + std::to_string(s_Run++);
    // Has to be read before Init, which adds the name and moves the count on.
    const int32_t next = static_cast<int32_t>(g_FastPropertyNameRegistry.GetDynamicNameCount());
    FastPropertyName other, perDraw;
    other.Init(fresh.c_str());
    EXPECT_EQ(other.index, next);
    perDraw.Init("_Object2World");
    // Just the range is checked: non-negative and below 0x40000000 means no kind bits are set. The
    // exact id depends on whether the name was bound before.
    EXPECT_GE(perDraw.index, 0);
    EXPECT_LT(perDraw.index, 0x40000000);
}

TEST(BuiltinShaderParamValues, NewBlockHoldsTheStartValues)
{
    BuiltinShaderParamValues values;
    for (int i = 0; i < kShaderVecCount; ++i)
    {
        const float x = i >= kShaderVecLightPosition0 && i <= kShaderVecLightPosition7 ? 1.0f : 0.0f;
        EXPECT_EQ(values.GetVectorParam(static_cast<BuiltinShaderVectorParam>(i)), Vector4f(x, 0, 0, 0)) << i;
    }
    // The literal positions catch a shift in the list, which the loop above would follow unnoticed
    // because it uses the enum names.
    EXPECT_EQ(kShaderVecLightPosition0, 8);
    EXPECT_EQ(kShaderVecLightPosition7, 15);
    for (int i = 0; i < kShaderMatCount; ++i)
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(values.GetMatrixParam(static_cast<BuiltinShaderMatrixParam>(i))[e], 0.0f) << i;
    for (int i = 0; i < kShaderTexCount; ++i)
    {
        const BuiltinShaderTextureValue& t =
            values.GetTextureParam(static_cast<BuiltinShaderTextureParam>(i));
        EXPECT_EQ(t.textureID, 0u);
        EXPECT_EQ(t.word1, 0u);
        EXPECT_EQ(t.dimension, 1);
        EXPECT_EQ(t.word3, 0u);
        EXPECT_EQ(t.index, -1);
    }
}

TEST_F(BuiltinShaderParamNamesTest, PerDrawSlotsTakeOnlyPerDrawMatrixNames)
{
    BuiltinPerDrawMatrixSlots slots;
    EXPECT_TRUE(slots.TryAdd("glstate_matrix_mvp", 3, 4, 4, 0, 1));
    // A reference into slots, so the checks after the refused calls read the slot's current
    // content.
    const BuiltinPerDrawMatrixSlot& mvp = slots.GetSlot(kShaderInstanceMatMatrixMVP);
    EXPECT_EQ(mvp.location, 3);
    EXPECT_EQ(mvp.rowCount, 4);
    EXPECT_EQ(mvp.columnCount, 4);
    EXPECT_EQ(mvp.constantBufferBinding, 0);
    EXPECT_EQ(mvp.flag, 1);

    // 0x20001 does not fit in 16 bits, so this also shows that the binding is stored without
    // narrowing.
    EXPECT_TRUE(slots.TryAdd("_Object2World", 9, 4, 3, 0x20001, 0));
    EXPECT_EQ(slots.GetSlot(kShaderInstanceMatObjectToWorld).location, 9);
    EXPECT_EQ(slots.GetSlot(kShaderInstanceMatObjectToWorld).constantBufferBinding, 0x20001);

    // A built-in matrix that is not per draw, then a table name with one character too many. Both
    // pass values unlike the stored ones, so a stray write would be seen.
    EXPECT_FALSE(slots.TryAdd("nimbo_MatrixV", 5, 2, 2, 7, 0));
    EXPECT_FALSE(slots.TryAdd("glstate_matrix_mvp0", 5, 2, 2, 7, 0));
    EXPECT_EQ(mvp.location, 3);
    EXPECT_EQ(mvp.rowCount, 4);
    EXPECT_EQ(mvp.flag, 1);
    EXPECT_EQ(slots.GetSlot(kShaderInstanceMatObjectToWorld).location, 9);
    // Exactly the two slots filled above may have a location other than -1.
    for (int i = 0; i < kShaderInstanceMatCount; ++i)
    {
        const bool filled = i == kShaderInstanceMatMatrixMVP || i == kShaderInstanceMatObjectToWorld;
        EXPECT_EQ(slots.GetSlot(static_cast<BuiltinShaderPerDrawMatrixParam>(i)).location == -1, !filled)
            << i;
    }
}
