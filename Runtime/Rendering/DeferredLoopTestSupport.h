#pragma once
// Common ground of the deferred loops' tests on the recording device: shader globals with an error
// shader as the built-in resources, player settings, a graphics-settings manager, a camera on the
// loop's rendering path with the shared render data its nodes go into, and the test's own kind of
// recording device; each fixture sets up the loop's own shader and materials between these steps.
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/RenderingTestSupport.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/TestPassShaderTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

inline void IgnoreDeferredLoopPluginEvent(int32_t) {}

// Device is the test's recording device, a MatrixRecordingDevice.
template <typename Device>
class DeferredLoopTestBase : public ::testing::Test
{
protected:
    // Before the device: shader globals, the error shader as the built-in resources, player settings.
    void SetUpShaderWorld()
    {
        InitShaderTestGlobals();
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        m_Builtins.errorShader = MakeShader("Hidden/InternalErrorShader", {{"Error", nullptr}});
        SetPlayerSettingsForTests(&m_PlayerSettings);
    }
    void SetUpGraphicsSettings()
    {
        m_Settings = static_cast<GraphicsSettings*>(Object::Produce(
            TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_PreviousSettings = GetManagerFromContext(kManagerGraphicsSettings);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_Settings);
    }
    // A camera on the path that clears to a solid colour, the shared render data and the results'
    // shadow cull data (the results own it).
    void SetUpCamera(Camera::RenderingPath path)
    {
        GameObject* object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        m_Camera = FindCameraOfGameObject(object);
        m_Camera->SetRenderingPath(path);
        m_Camera->SetClearFlags(Camera::kSolidColor);
        m_Shared = NIMBO_NEW(SharedSceneRenderData, kMemTempJobAlloc);
        m_Results.shadowCullData = NIMBO_NEW(ShadowCullData, kMemTempJobAlloc);
    }
    // The frame's targets, the shared data, the objects and the pool's buffers.
    void TearDownFrame()
    {
        if (m_Loop != nullptr)
            m_Loop->ReleaseRenderTextures();
        m_Shared->Release(kMemTempJobAlloc);
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        RenderTexture::SetActive(nullptr);
        if (TempBufferManager* pool = GetTempBufferManager())
            pool->ReleaseAll();
    }
    // The settings manager, the device and what SetUpShaderWorld made.
    void TearDownWorld()
    {
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_PreviousSettings);
        DeleteObjectImmediate(m_Settings);
        SetCurrentGfxDeviceForThread(nullptr);
        m_Device.reset();
        SetPlayerSettingsForTests(nullptr);
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        ReleaseErrorShaderRuntime();
        SetBuiltinResourceManager(m_Previous);
        DestroyGlobalShaderState();
    }

    Shader* MakeShader(const char* name, std::vector<std::pair<const char*, const char*>> passes)
    {
        Shader* shader = MakeAwokenTestPassShader(name, passes);
        m_Shaders.push_back(shader);
        return shader;
    }
    // An opaque node in front of the camera with one material of the shader, drawn through draw.
    RenderNode& AddLoopNode(Shader* shader, float z, int queue, RenderNodeDrawCallback draw)
    {
        RenderNodeQueue& nodes = m_Shared->nodeQueue;
        const int index = nodes.Add();
        RenderNode& node = nodes.GetNode(index);
        node.rendererData.worldAABB = AABB(Vector3f(0, 0, z), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.worldMatrix.SetIdentity();
        node.rendererData.rendererFlags = (1u << kRendererShadowCastingShift) | kRendererReceiveShadows;
        node.rendererData.sortingKey = kDefaultSortingKey;
        node.rendererData.lightmapIndex[0] = node.rendererData.lightmapIndex[1] = 0xFFFF;
        node.drawCallback = draw;
        auto* data = NIMBO_NEW(SharedMaterialData, kMemMaterial);
        data->shader = shader;
        m_Materials.push_back({{data, queue}});
        node.materials = m_Materials.back().data();
        node.materialCount = 1;
        return node;
    }
    // A buffer per event that issues a plugin event with the event's number.
    void AddEventBuffers(std::initializer_list<int> events)
    {
        for (int event : events)
        {
            auto* buffer = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
            buffer->IssuePluginEvent(&IgnoreDeferredLoopPluginEvent, event);
            m_Camera->GetCommandBuffers().Add(event, buffer);
            buffer->Release();
        }
    }
    // The numbers of the plugin events the device was given, in order.
    std::vector<std::string> PluginEvents() const
    {
        std::vector<std::string> events;
        for (const RecordingGfxDevice::Call& call : m_Device->CallsOf("IssuePluginEventWithCallback"))
            events.push_back(call.arguments.substr(call.arguments.rfind(' ') + 1));
        return events;
    }
    static Texture* GlobalTexture(const char* name)
    {
        FastPropertyName id;
        id.Init(name);
        return GetGlobalTexture(id.index);
    }

    ScopedCameraTestScreen m_Screen{64, 32};
    std::unique_ptr<Device> m_Device;
    CorePlayerSettings m_PlayerSettings;
    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    Camera* m_Camera = nullptr;
    SharedSceneRenderData* m_Shared = nullptr;
    RenderLoop* m_Loop = nullptr;
    CullingResults m_Results;
    std::vector<GameObject*> m_Objects;
    std::vector<Shader*> m_Shaders;
    std::list<std::vector<RenderNodeMaterial>> m_Materials;
};
