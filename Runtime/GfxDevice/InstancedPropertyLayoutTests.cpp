/*
 * Checks the instanced layout against parameter tables filled by hand. The fixture places a vertex
 * and a fragment program at stages 1 and 2 and leaves the other stages null, which also exercises
 * the skipping of absent stages. The tests cover the size and byte totals, the ranking of
 * per-instance reads above other reads of the same name, and which property sheets a layout
 * accepts.
 */
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <gtest/gtest.h>

namespace
{
struct InstancedPropertyLayoutTest : testing::Test
{
    // Runs the pending runtime static initializers before a test body starts to use property
    // names.
    void SetUp() override { ExecutePendingRuntimeStaticInitializers(); }

    // Vertex and fragment programs of one pass.
    GpuProgramParams vertex;
    GpuProgramParams fragment;
    const GpuProgramParams* Programs(int i) const { return i == 1 ? &vertex : i == 2 ? &fragment : nullptr; }
    void Build(InstancedPropertyLayout& layout) const
    {
        const GpuProgramParams* programs[kInstancedLayoutStageCount] = {nullptr, &vertex, &fragment,
                                                                         nullptr, nullptr, nullptr};
        layout.Build(programs);
    }
    // Adds an instancing buffer to the program and returns its index, which the parameter calls
    // take to place a value in that buffer; -1 there makes the value a global.
    static int Instancing(GpuProgramParams& params)
    {
        return params.AddConstantBuffer("w10_InstancingCB", 0, 4, kConstantBufferInstancing, nullptr);
    }
};
} // namespace

// The built-in matrix array counts towards the instance limit and the bytes but is kept as a flag,
// so the property list stays empty.
TEST_F(InstancedPropertyLayoutTest, OnlyTheObjectToWorldArrayGivesItsSizeAndOneMatrixPerInstance)
{
    vertex.AddMatrixParam("nimbo_ObjectToWorldArray", 0, 500, 0, 4, 4, Instancing(vertex), nullptr);
    vertex.CommitParams();
    InstancedPropertyLayout layout;
    Build(layout);
    EXPECT_EQ(layout.maxInstanceCount, 500u);
    EXPECT_TRUE(layout.hasObjectToWorld);
    EXPECT_FALSE(layout.hasWorldToObject);
    EXPECT_EQ(layout.perInstanceCount, 1);
    EXPECT_EQ(layout.bytesPerInstance, 64);
    EXPECT_TRUE(layout.properties.empty());
}

TEST_F(InstancedPropertyLayoutTest, SmallestArrayWinsAndPerInstanceKindsOutrankOtherReads)
{
    const int cb = Instancing(vertex);
    vertex.AddVectorParam("w10_Color", 0, 500, 0, 4, cb, nullptr);
    // Size 0 must neither lower the limit nor create an entry.
    vertex.AddVectorParam("w10_Ignored", 0, 0, 0, 4, cb, nullptr); // array size 0
    vertex.AddVectorParam("nimbo_LODFadeArray", 0, 500, 0, 1, cb, nullptr);
    // The vertex program reads the same name per instance, and that entry has to win over this
    // one.
    fragment.AddVectorParam("w10_Color", 0, 0, 0, 4, -1, nullptr); // also read as a global
    fragment.AddVectorParam("w10_Fade", 0, 250, 0, 1, Instancing(fragment), nullptr);
    // Buffer index 0 is the instancing buffer added to the fragment program on the line before, so
    // the bone matrix is a per-instance value as well.
    fragment.AddMatrixParam("w10_Bone", 0, 300, 0, 4, 4, 0, nullptr);
    fragment.AddVectorParam("w10_Global", 0, 0, 0, 4, -1, nullptr);
    InstancedPropertyLayout layout;
    Build(layout);
    // The smallest of 500, 500, 250 and 300.
    EXPECT_EQ(layout.maxInstanceCount, 250u);
    EXPECT_TRUE(layout.hasLODFade);
    EXPECT_EQ(layout.perInstanceCount, 4); // color, fade, bone, LOD fade
    EXPECT_EQ(layout.bytesPerInstance, 16 + 4 + 64 + 4);

    // Returns -1 for a name without an entry, which keeps it apart from kind 0, an entry that is
    // not per instance.
    auto kindOf = [&](const char* name) {
        for (const InstancedProperty& p : layout.properties)
            if (p.nameId == PropertyName(name).index)
                return p.kind;
        return -1;
    };
    EXPECT_EQ(kindOf("w10_Color"), kInstancedPropertyVector);
    EXPECT_EQ(kindOf("w10_Fade"), kInstancedPropertyFloat);
    EXPECT_EQ(kindOf("w10_Bone"), kInstancedPropertyMatrix);
    EXPECT_EQ(kindOf("w10_Global"), kInstancedPropertyNotPerInstance);
    EXPECT_EQ(kindOf("w10_Ignored"), -1); // array size 0 in the instancing buffer: not read at all
    // Built-in arrays show up in the flags and totals, not in the list.
    EXPECT_EQ(kindOf("nimbo_LODFadeArray"), -1);
    // Strictly rising ids prove both the order that the binary search needs and the absence of
    // duplicates.
    for (size_t i = 1; i < layout.properties.size(); ++i)
        EXPECT_LT(layout.properties[i - 1].nameId, layout.properties[i].nameId);

    // A pass without per-instance arrays is not instanced.
    GpuProgramParams plain;
    plain.AddVectorParam("w10_Global", 0, 0, 0, 4, -1, nullptr);
    // The remaining stages are null through aggregate initialization. Building into the layout
    // used above also shows that the earlier limit of 250 and its entries do not survive.
    const GpuProgramParams* programs[kInstancedLayoutStageCount] = {&plain};
    layout.Build(programs);
    EXPECT_EQ(layout.maxInstanceCount, 0u);
    EXPECT_TRUE(layout.properties.empty());
    EXPECT_EQ(layout.bytesPerInstance, 0);
}

TEST_F(InstancedPropertyLayoutTest, CompatibleSheetsHoldOnlyUnreadOrPerInstanceValuesOfTheirKind)
{
    const int cb = Instancing(vertex);
    vertex.AddVectorParam("w10_PerInstanceVector", 0, 100, 0, 4, cb, nullptr);
    vertex.AddVectorParam("w10_PerInstanceFloat", 0, 100, 0, 1, cb, nullptr);
    // Read as a global, so it is listed as kind 0 and a sheet that sets it has to be refused.
    vertex.AddVectorParam("w10_Shared", 0, 0, 0, 1, -1, nullptr);
    InstancedPropertyLayout layout;
    Build(layout);

    // A row pairs a function that fills an empty sheet with the answer expected for it. The
    // texture and array rows use a name the pass does not read, which shows that those two are
    // refused without regard to the name.
    struct Case
    {
        const char* what;
        void (*fill)(ShaderPropertySheet&);
        bool compatible;
    };
    const Case cases[] = {
        {"empty", [](ShaderPropertySheet&) {}, true},
        {"unread float", [](ShaderPropertySheet& s) { s.SetFloat(PropertyName("w10_Unread"), 1); }, true},
        {"per-instance float",
         [](ShaderPropertySheet& s) { s.SetFloat(PropertyName("w10_PerInstanceFloat"), 1); }, true},
        {"float read as a vector",
         [](ShaderPropertySheet& s) { s.SetFloat(PropertyName("w10_PerInstanceVector"), 1); }, false},
        {"value read not per instance",
         [](ShaderPropertySheet& s) { s.SetFloat(PropertyName("w10_Shared"), 1); }, false},
        {"texture",
         [](ShaderPropertySheet& s)
         { s.AddNewProperty(PropertyName("w10_Unread"), kShaderPropertyTexture, 32, 0, 0); },
         false},
        {"array",
         [](ShaderPropertySheet& s)
         {
             const float v[2] = {1, 2};
             s.SetArrayProperty(PropertyName("w10_Unread"), kShaderPropertyFloat, v, 4, 2);
         },
         false},
    };
    for (const Case& c : cases)
    {
        // A new sheet per row keeps the values of one case out of the next.
        ShaderPropertySheet sheet(kMemShader);
        c.fill(sheet);
        EXPECT_EQ(layout.IsCompatible(sheet), c.compatible) << c.what;
    }
}
