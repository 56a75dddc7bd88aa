#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct FreshNameRegistry
{
    FreshNameRegistry() : registry(std::make_unique<FastPropertyNameRegistry>()) {}
    ~FreshNameRegistry() { registry->Destroy(); }
    FastPropertyNameRegistry* operator->() { return registry.get(); }
    std::unique_ptr<FastPropertyNameRegistry> registry;
};

int IndexIn(const char* const* names, const char* name)
{
    for (int i = 0; names[i] != nullptr; ++i)
        if (strcmp(names[i], name) == 0)
            return i;
    return -1;
}

// Stands in for the graphics layer's built-in tables while it lives.
struct BuiltinTablesDouble
{
    BuiltinTablesDouble()
    {
        m_Saved = GetBuiltinShaderParamNameLookup();
        GetBuiltinShaderParamNameLookup() = {
            [](const char* n) { return IndexIn(kVectors, n); },
            [](const char* n) { return IndexIn(kMatrices, n); },
            [](const char* n) { return IndexIn(kTextures, n); },
            [](int i) { return kVectors[i]; },
            [](int i) { return kMatrices[i]; },
            [](int i) { return kTextures[i]; },
        };
    }
    ~BuiltinTablesDouble() { GetBuiltinShaderParamNameLookup() = m_Saved; }

    static constexpr const char* kVectors[] = {"nimbo_LightColor0", "_LightColor0", "shared", nullptr};
    static constexpr const char* kMatrices[] = {"glstate_matrix_projection", "nimbo_MatrixV", nullptr};
    static constexpr const char* kTextures[] = {"white", "black", "red", "gray", "grey", "shared", nullptr};
    BuiltinShaderParamNameLookup m_Saved;
};
} // namespace

TEST(PropertyNameRegistry, QueuedHandlesStayUnboundUntilCreateReplaysThemInOrder)
{
    FreshNameRegistry registry;
    FastPropertyName a, b, again, none;
    registry->Bind(a, "_Splat1");
    registry->Bind(none, kNonInitPropertyName);
    registry->Bind(b, "_Splat0");
    registry->Bind(again, "_Splat1");
    EXPECT_EQ(registry->GetPendingCount(), 4);
    EXPECT_FALSE(registry->Exists());
    for (const FastPropertyName* h : {&a, &b, &again, &none})
        EXPECT_EQ(h->index, -1);

    registry->Create();
    EXPECT_TRUE(registry->Exists());
    EXPECT_EQ(a.index, 0);
    EXPECT_EQ(b.index, 1);
    EXPECT_EQ(again.index, 0);
    EXPECT_EQ(none.index, -1);
    EXPECT_EQ(registry->GetNameCount(), 2u);

    // From now on a binding is immediate and takes the next id.
    FastPropertyName late;
    registry->Bind(late, "_Splat2");
    EXPECT_EQ(late.index, 2);
    EXPECT_EQ(registry->GetPendingCount(), 4);
}

TEST(PropertyNameRegistry, BuiltinNamesCarryTheirTableBitsAndDrawNoDynamicId)
{
    BuiltinTablesDouble tables;
    FreshNameRegistry registry;
    registry->Create();
    const struct
    {
        const char* name;
        uint32_t id;
    } cases[] = {
        {"nimbo_LightColor0", 0x40000000u},
        {"_LightColor0", 0x40000001u},
        {"glstate_matrix_projection", 0x80000000u},
        {"nimbo_MatrixV", 0x80000001u},
        {"white", 0xC0000000u},
        {"grey", 0xC0000004u},
        {"shared", 0x40000002u}, // the vector table is asked first
        {"_MyColor", 0u},
        {"nimbo_LightColor0", 0x40000000u},
    };
    for (const auto& c : cases)
    {
        FastPropertyName handle;
        registry->Bind(handle, c.name);
        EXPECT_EQ(static_cast<uint32_t>(handle.index), c.id) << c.name;
    }
    EXPECT_EQ(registry->GetDynamicNameCount(), 1u);
    EXPECT_EQ(registry->GetNameCount(), 8u);
}

TEST(PropertyNameRegistry, The501stQueuedNameIsRefusedWithAnErrorAndStaysUnbound)
{
    FreshNameRegistry registry;
    std::vector<std::string> names;
    for (int i = 0; i <= FastPropertyNameRegistry::kMaxPendingNames; ++i)
        names.push_back("_Prop" + std::to_string(i));
    std::vector<FastPropertyName> handles(names.size());
    LogCapture capture;
    for (size_t i = 0; i < names.size(); ++i)
        registry->Bind(handles[i], names[i].c_str());
    EXPECT_EQ(registry->GetPendingCount(), FastPropertyNameRegistry::kMaxPendingNames);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].type, LogType_Error);
    EXPECT_EQ(capture.Entries()[0].text,
              "Too many shader property names bound before start-up (500); \"_Prop500\" stays unbound");

    registry->Create();
    EXPECT_EQ(handles[499].index, 499);
    EXPECT_EQ(handles[500].index, -1);
}

TEST(PropertyNameRegistry, DestroyFreesEveryNameWithLabelShaderAndTheIdListWithDynamicArray)
{
    BuiltinTablesDouble tables;
    AllocationRecorder recorder;
    {
        FreshNameRegistry registry;
        registry->Create();
        FastPropertyName h;
        for (const char* name : {"_A", "white", "_B", "_A"})
            registry->Bind(h, name);
        registry->Destroy();
        EXPECT_FALSE(registry->Exists());
        registry->Destroy();
    }
    const auto allocations = recorder.Events(MemoryTestEvent::kAllocate);
    ASSERT_FALSE(allocations.empty());
    size_t listBlocks = 0;
    for (const MemoryTestEvent& e : allocations)
    {
        EXPECT_TRUE(e.label == kMemShader || e.label == kMemDynamicArray) << e.label;
        listBlocks += e.label == kMemDynamicArray;
        // A block the list grew by reallocation ends where its last move put it.
        const void* last = e.ptr;
        for (const MemoryTestEvent& moved : recorder.Events(MemoryTestEvent::kReallocate))
            if (moved.oldPtr == last && moved.ptr != last)
                last = moved.ptr;
        EXPECT_EQ(recorder.CountFreesOf(last), 1u);
    }
    EXPECT_GE(listBlocks, 1u);
}

TEST(PropertyNameRegistry, ThreadsBindingTheSameNewNamesAgreeOnOneIdEach)
{
    FreshNameRegistry registry;
    registry->Create();
    constexpr int kNames = 200;
    constexpr int kThreads = 4;
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i)
        names.push_back("_Shared" + std::to_string(i));
    std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kNames, -1));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int k = 0; k < kNames; ++k)
                {
                    const int i = t % 2 ? kNames - 1 - k : k;
                    FastPropertyName h;
                    registry->Bind(h, names[i].c_str());
                    ids[t][i] = h.index;
                }
            });
    for (std::thread& t : threads)
        t.join();
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(ids[t], ids[0]);
    std::vector<int32_t> sorted = ids[0];
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < kNames; ++i)
        EXPECT_EQ(sorted[i], i);
    EXPECT_EQ(registry->GetDynamicNameCount(), static_cast<size_t>(kNames));
}
