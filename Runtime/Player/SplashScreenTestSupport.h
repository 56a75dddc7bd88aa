#pragma once
// What a splash test needs around the splash: a clock it moves by hand (the time manager's
// real-time source), player settings in their manager slot, the engine's built-in logo sprite on
// a named texture behind a built-in resource manager double, and a recording device that keeps
// each immediate-mode quad with its colour, texture coordinates and corners. Main thread.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Textures/Texture.h"

#include <cstring>
#include <string>
#include <vector>

// A texture with a data size, mipmaps or not, and nothing to upload.
class SplashTestTexture : public Texture
{
public:
    SplashTestTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetDataWidth() const override { return width; }
    int GetDataHeight() const override { return height; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    bool HasMipMap() const override { return mips; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int, bool, int) const override { return false; }

    int width = 64;
    int height = 32;
    bool mips = false;
};

template <typename T>
T* MakeSplashTestObject(const char* name)
{
    T* object = static_cast<T*>(ProduceObjectOfClass<T>(kMemBaseObject, ObjectCreationMode::RegisterLocked));
    Object::AssignNewInstanceID(object);
    object->SetName(name);
    return object;
}

// A sprite of the given pixel size lying at texels (x, y, w, h) of the texture.
inline Sprite* MakeSplashTestSprite(const char* name, Texture* texture, const Rectf& rect, const Rectf& texels)
{
    Sprite* sprite = MakeSplashTestObject<Sprite>(name);
    sprite->SetRect(rect);
    sprite->GetRenderData().texture = PPtr<Texture2D>::FromInstanceID(GetInstanceIDSafe(texture));
    sprite->GetRenderData().textureRect = texels;
    return sprite;
}

// Answers the engine logo for the splash's lookup, or nothing when it is null.
class SplashBuiltinResources : public BuiltinResourceManager
{
public:
    Object* GetResource(const TypeRecord& type, const char* name) override
    {
        if (type.persistentTypeID == Sprite::kPersistentTypeID && std::strcmp(name, "NimboSplash-cube.png") == 0)
            return engineLogo;
        return nullptr;
    }
    Object* engineLogo = nullptr;
};

struct SplashQuad
{
    ColorRGBAf color;
    std::string texture; // what the splash material holds as "_MainTex": a name or "null"
    float uv[4][2];
    float xy[4][2];
};

// The splash's material: the one material made for the GUI texture shader.
inline Material* FindSplashMaterial()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<Material>(), materials);
    for (Object* material : materials)
        if (std::strcmp(material->GetName(), "Hidden/Internal-GUITexture") == 0)
            return static_cast<Material*>(material);
    return nullptr;
}

inline std::string SplashMaterialTexture()
{
    Material* material = FindSplashMaterial();
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    Texture* texture = material != nullptr ? material->GetTexture(mainTex) : nullptr;
    return texture != nullptr ? texture->GetName() : "null";
}

class SplashRecordingDevice : public RecordingGfxDevice
{
public:
    void ImmediateBegin(GfxPrimitiveType type, const uint32_t* channelMask) override
    {
        RecordingGfxDevice::ImmediateBegin(type, channelMask);
        if (type == kPrimitiveQuads)
        {
            quads.push_back(SplashQuad{});
            quads.back().texture = SplashMaterialTexture();
            m_Corner = 0;
        }
    }
    void ImmediateColor(float r, float g, float b, float a) override
    {
        RecordingGfxDevice::ImmediateColor(r, g, b, a);
        if (!quads.empty())
            quads.back().color = ColorRGBAf(r, g, b, a);
    }
    void ImmediateTexCoordAll(float x, float y, float z) override
    {
        RecordingGfxDevice::ImmediateTexCoordAll(x, y, z);
        if (!quads.empty() && m_Corner < 4)
        {
            quads.back().uv[m_Corner][0] = x;
            quads.back().uv[m_Corner][1] = y;
        }
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        RecordingGfxDevice::ImmediateVertex(x, y, z);
        if (!quads.empty() && m_Corner < 4)
        {
            quads.back().xy[m_Corner][0] = x;
            quads.back().xy[m_Corner][1] = y;
            ++m_Corner;
        }
    }
    bool GetSRGBWrite() override
    {
        RecordingGfxDevice::GetSRGBWrite();
        return srgb;
    }
    void SetSRGBWrite(bool enable) override
    {
        RecordingGfxDevice::SetSRGBWrite(enable);
        srgb = enable;
    }

    std::vector<SplashQuad> quads;
    bool srgb = false;

private:
    int m_Corner = 0;
};

// The hand-moved clock, the player settings and the engine logo, for one test.
// The splash finds its shader by name through the manager, as in a built player; both stay for
// the process.
// The shader declares "_MainTex" and has one pass, so the splash's material keeps the texture
// it binds and applies a real pass.
inline void InstallSplashGuiTextureShader()
{
    if (FindShaderByName("Hidden/Internal-GUITexture") != nullptr)
        return;
    InitBuiltinShaderParamNames();
    if (ShaderTagRegistry::Get() == nullptr)
        ShaderTagRegistry::RegisterBuiltinTags();
    if (GetShaderKeywordMap() == nullptr)
        RegisterBuiltinKeywords();
    auto* mapper = static_cast<ScriptMapper*>(
        Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    auto* shader = static_cast<Shader*>(
        Object::Produce(TypeOf<Shader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    shader->SetName("Hidden/Internal-GUITexture");
    SerializedShader& parsed = *shader->GetParsedForm();
    parsed.m_Name = "Hidden/Internal-GUITexture";
    SerializedProperty mainTex;
    mainTex.m_Name = "_MainTex";
    mainTex.m_Type = kSerializedPropertyTexture;
    mainTex.m_DefTexture.m_TexDim = 2;
    parsed.m_PropInfo.m_Props.push_back(mainTex);
    SerializedPass pass;
    for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
        op->comp = SerializedShaderFloatValue(8);
    for (ShaderProgramSlot slot : {kShaderProgramSlotVertex, kShaderProgramSlotFragment})
    {
        pass.m_Programs[slot].m_SubPrograms.push_back(SerializedSubProgram());
        pass.m_ProgramMask |= 1u << slot;
    }
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
    {
        GraphicsCaps caps;
        caps.npotSupport = 2;
        caps.maxTexImageUnits = 16;
        RecordingGfxDevice builder(kGfxRendererNull, caps);
        ScopedCurrentGfxDevice scope(builder);
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    mapper->AddShader(shader, "Hidden/Internal-GUITexture");
    GetManagerContext().SetManager(kManagerScriptMapper, mapper);
}

class SplashTestScene
{
public:
    SplashTestScene()
    {
        EnsurePlayerClassesInitialized();
        InstallSplashGuiTextureShader();
        // The splash applies its pass against the global shader state.
        m_OwnsShaderState = GetGlobalShaderState() == nullptr;
        CreateGlobalShaderState();
        s_Now = 0.0;
        m_SavedClock = SetTimeManagerRealtime(TimeManagerRealtime{&Now, nullptr});
        settings = static_cast<PlayerSettings*>(
            Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        settings->Reset();
        m_SavedSettings = GetManagerFromContext(kManagerPlayerSettings);
        GetManagerContext().SetManager(kManagerPlayerSettings, settings);
        engineTexture = MakeSplashTestObject<SplashTestTexture>("engine logo texture");
        engineLogo = MakeSplashTestSprite("engine logo", engineTexture, Rectf(0, 0, 40, 20), Rectf(8, 4, 40, 20));
        resources.engineLogo = engineLogo;
        m_SavedResources = SetBuiltinResourceManager(&resources);
        ResetSplashScreenForTests();
    }
    ~SplashTestScene()
    {
        ResetSplashScreenForTests();
        if (m_OwnsShaderState)
            DestroyGlobalShaderState();
        SetBuiltinResourceManager(m_SavedResources);
        GetManagerContext().SetManager(kManagerPlayerSettings, m_SavedSettings);
        for (Object* object : m_Objects)
            DeleteObjectImmediate(object);
        DeleteObjectImmediate(engineLogo);
        DeleteObjectImmediate(engineTexture);
        DeleteObjectImmediate(settings);
        SetTimeManagerRealtime(m_SavedClock);
    }

    SplashScreenSettings& Splash() { return settings->m_SplashScreen; }
    // A logo entry with its own sprite and texture, or without a sprite when name is null.
    void AddLogo(const char* name, float duration)
    {
        SplashScreenLogo logo;
        logo.duration = duration;
        if (name != nullptr)
        {
            SplashTestTexture* texture = MakeSplashTestObject<SplashTestTexture>(name);
            Sprite* sprite = MakeSplashTestSprite(name, texture, Rectf(0, 0, 64, 32), Rectf(0, 0, 64, 32));
            m_Objects.push_back(sprite);
            m_Objects.push_back(texture);
            logo.logo = PPtr<Object>(sprite);
        }
        Splash().m_SplashScreenLogos.push_back(logo);
    }
    void AddEngineLogo(float duration)
    {
        SplashScreenLogo logo;
        logo.duration = duration;
        logo.logo = PPtr<Object>(engineLogo);
        Splash().m_SplashScreenLogos.push_back(logo);
    }

    static void SetTime(double seconds) { s_Now = seconds; }

    PlayerSettings* settings = nullptr;
    SplashTestTexture* engineTexture = nullptr;
    Sprite* engineLogo = nullptr;
    SplashBuiltinResources resources;

private:
    static double Now() { return s_Now; }
    static inline double s_Now = 0.0;
    TimeManagerRealtime m_SavedClock;
    Object* m_SavedSettings = nullptr;
    BuiltinResourceManager* m_SavedResources = nullptr;
    std::vector<Object*> m_Objects;
    bool m_OwnsShaderState = false;
};
