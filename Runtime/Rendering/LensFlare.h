#pragma once
// Lens flares: camera-space sprites along the line from a bright source's screen position
// through the screen centre. A Flare asset holds the sprites (elements) and their texture; a
// source (a LensFlare component or a light with a flare) owns one entry of the process-wide
// FlareManager. A camera with an enabled FlareLayer keeps one fade value per entry, moved towards
// 1 while the source is on screen and not behind a collider. Visibility batches and geometry
// jobs run on job threads, each on its own copied record; the manager itself is main thread only.
#include "Runtime/Rendering/RenderingClassIDs.h"
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>
#include <map>
#include <vector>

class Camera;
class Material;
class MessageHandler;
struct CullingResults;
struct ShaderStateContext;

struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 0.0f;
    ColorRGBAf m_Color{0.0f, 0.0f, 0.0f, 0.0f};
    bool m_UseLightColor = false;
    bool m_Rotate = false;
    bool m_Zoom = false;
    bool m_Fade = true;

    static constexpr const char* GetTypeString() { return "FlareElement"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ImageIndex, "m_ImageIndex");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Size, "m_Size");
        transfer.Transfer(m_Color, "m_Color");
        transfer.Transfer(m_UseLightColor, "m_UseLightColor");
        transfer.Transfer(m_Rotate, "m_Rotate");
        transfer.Transfer(m_Zoom, "m_Zoom");
        transfer.Transfer(m_Fade, "m_Fade", kMetaFlagAlignBytes);
    }
};
static_assert(sizeof(FlareElement) == 32);

class Flare : public NamedObject
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("Flare");

    Flare(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override;

    std::vector<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout = 0;
    bool m_UseFog = true;

    static TypeRecord s_TypeRecord;
};

// The texture rectangle of image k in layout L: min (u0, t0), max (u1, t1), t from the top.
void GetFlareElementUVRect(uint32_t image, const Vector2f& halfTexel, int layout, Vector2f& min, Vector2f& max);
// How many images layout L holds (an element naming one beyond it draws nothing).
uint32_t GetFlareLayoutImageCount(int layout);

// The input of one flare's geometry job: everything it reads, copied so that jobs never touch
// the manager or the asset.
struct FlareJobRecord
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    float intensity;
    ColorRGBAf color;
    int layout;
    float fogDensity;
    float nearDistance;
    bool directional;
    bool useFog;
    Vector3f position;
    Vector2f halfTexel;
    int elementCount;
    const FlareElement* elements;
    uint32_t firstVertex;
    int colorSpace;
    bool swapRedBlue;
};

// The job's body: 4 vertices of 24 bytes and 6 quad indices per element, the indices counted
// from firstVertex. Also used by benchmarks.
void WriteFlareGeometry(const FlareJobRecord& record, uint8_t* vertices, uint16_t* indices);

struct FlareEntry
{
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 0.0f};
    Vector3f position{0.0f, 0.0f, 0.0f};
    InstanceID flare = 0;
    uint32_t layerMask = ~0u;
    uint32_t ignoreLayers = ~0u;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    bool directional = false;
    bool used = true;
};

inline constexpr int kFlaresPerVisibilityJob = 10;
inline constexpr uint32_t kFlareVertexStride = 24;

class FlareManager
{
public:
    int AddFlare();
    void DeleteFlare(int index);
    void UpdateFlare(int index, InstanceID flare, const Vector3f& position, bool directional, float brightness,
                     const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers);
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    // The current camera's flares with its world-to-camera matrix (one eye's in stereo).
    void RenderFlares(const Matrix4x4f& worldToCamera);

    // Moves the camera's fade values once; the start of every RenderFlares. Returns the number
    // of visibility jobs it ran.
    int UpdateVisibility(Camera& camera);

    const std::vector<FlareEntry>& GetEntries() const { return m_Entries; }
    // Null when the camera has no fade array.
    const std::vector<float>* GetFades(const Camera& camera) const;
    int GetLastDrawCallCount() const { return m_LastDrawCalls; }

private:
    std::vector<FlareEntry> m_Entries;
    std::map<const Camera*, std::vector<float>> m_Fades;
    int m_LastDrawCalls = 0;
};

FlareManager& GetFlareManager();
// Frees the manager and its material (process clean-up).
void CleanupFlareManager();

class LensFlare : public Behaviour
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("LensFlare");

    LensFlare(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();
    static void RegisterMessageCallbacks(MessageHandler& handler);
    void OnTransformChanged();
    // Writes the entry again; only while registered.
    void SyncToManager();

    PPtr<Flare> GetFlare() const { return m_Flare; }
    void SetFlare(PPtr<Flare> flare) { m_Flare = flare, SyncIfRegistered(); }
    ColorRGBAf GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color, SyncIfRegistered(); }
    float GetBrightness() const { return m_Brightness; }
    void SetBrightness(float brightness) { m_Brightness = brightness, SyncIfRegistered(); }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    void SetFadeSpeed(float speed) { m_FadeSpeed = speed, SyncIfRegistered(); }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers.m_Bits; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers.m_Bits = layers, SyncIfRegistered(); }
    bool GetDirectional() const { return m_Directional; }
    void SetDirectional(bool directional) { m_Directional = directional, SyncIfRegistered(); }
    int GetHandle() const { return m_Handle; }

    static TypeRecord s_TypeRecord;

private:
    void SyncIfRegistered()
    {
        if (m_Handle != -1)
            SyncToManager();
    }

    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color{0.0f, 0.0f, 0.0f, 0.0f};
    float m_Brightness = 0.0f;
    float m_FadeSpeed = 3.0f;
    BitField m_IgnoreLayers{0};
    int m_Handle = -1;
    bool m_Directional = false;
};

// On a camera's game object and enabled: the camera draws flares.
class FlareLayer : public Behaviour
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("FlareLayer");

    FlareLayer(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
    }
    void AddToManager() override;
    void RemoveFromManager() override;

    static TypeRecord s_TypeRecord;
};

// The camera's halos, then its flares when its object has an enabled FlareLayer.
void RenderCameraHalosAndFlares(Camera& camera, CullingResults& results, ShaderStateContext& state,
                                const Matrix4x4f& worldToCamera);
