#pragma once
// The one data folder of a physics live test: the engine assembly this test was built with, the
// probe game assembly, the scripting manager loaded by its awake. One per process.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Physics/Bindings/PhysicsQueryBindings.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

class PhysicsLiveEnvironment : public ::testing::Environment
{
public:
    static inline MonoManager* manager = nullptr;

    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(TemporaryPath("nimbo-physics-classes-XXXXXX"),
                                                           PHYSICS_CLASSES_PROBE_ASSEMBLY_PATH, {},
                                                           &DataFolder, s_Root, s_Data, s_FileSystem));
        testing::internal::CaptureStdout();
        const InstanceID id = GetPersistentManager()->GetInstanceIDFromPathAndFileID(
            (s_Data + "/globalgamemanagers").c_str(), kMonoManagerLocalIdentifier);
        Object* object = InstanceIDToObject(id);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(object, nullptr);
        manager = static_cast<MonoManager*>(object);
    }
    void TearDown() override
    {
        if (IsScriptingRuntimeLoaded())
        {
            ShutdownScriptingRuntime();
            UnloadScriptingRuntime();
        }
        SetScriptingDataFolderFunction(nullptr);
        std::filesystem::remove_all(s_Root);
    }

private:
    static core::string DataFolder() { return s_Data.c_str(); }
    static inline std::string s_Root, s_Data;
    static inline FileSystem* s_FileSystem = nullptr;
};

// A record of the kind the kit reports: four contacts, no bodies or colliders (ids 0, null
// references), side 0 receiving.
inline PhysicsCollisionRecord MakeFourContactRecord()
{
    PhysicsCollisionRecord record;
    record.events = 4;
    record.impulse = Vector3f(0.0f, 2.0f, 0.0f);
    record.relativeVelocity = Vector3f(0.0f, -3.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
    {
        PhysicsContactPoint point;
        point.point = Vector3f(static_cast<float>(i), 0.0f, 0.0f);
        point.normal = Vector3f(0.0f, 1.0f, 0.0f);
        point.separation = -0.01f;
        record.contacts.push_back(point);
    }
    return record;
}

// The native function the physics query table registers under a name, as the runtime calls it.
template <typename Function>
Function PhysicsQueryCall(const char* name)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetPhysicsQueriesInternalCalls(count);
    for (size_t i = 0; i < count; ++i)
        if (calls[i].name != nullptr && std::strcmp(calls[i].name, name) == 0)
            return reinterpret_cast<Function>(const_cast<void*>(calls[i].function));
    return nullptr;
}

// A script's Physics.Raycast into its hit: true on a hit.
using PhysicsRaycastCall = uint8_t (*)(const Vector3f*, const Vector3f*, RaycastHit*, float, int32_t, int32_t);
using PhysicsRaycastNonAllocCall = int32_t (*)(const Vector3f*, const Vector3f*, ScriptingArrayPtr, float, int32_t, int32_t);
