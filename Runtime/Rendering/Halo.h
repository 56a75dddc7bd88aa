#pragma once
// Halos: glowing camera-facing discs around a light with its halo switched on or around the game
// object of a Halo component. Every halo owns one entry of the process-wide HaloManager, which
// its owner rewrites whenever position, colour, size or layer change. Each camera draws all of
// them after its scene: the halos in front of it are copied into blocks of 64, one geometry job
// per block writes a 21-vertex triangle strip per halo, and one draw shows them all. The manager
// is changed and read on the main thread only; the jobs read only their copied blocks.
#include "Runtime/Rendering/RenderingClassIDs.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>
#include <vector>

class Camera;
class Material;
class MessageHandler;
struct CullingResults;
struct ShaderStateContext;

struct HaloEntry
{
    Vector3f position;
    ColorRGBA32 color;
    float size;
    int handle;
    uint32_t layerMask;
};

inline constexpr int kHalosPerJob = 64;
inline constexpr int kHaloVertexCount = 21;
inline constexpr uint32_t kHaloVertexStride = 24;

// The input of one geometry job: copies of its halos, so jobs never touch the manager.
struct HaloBlock
{
    HaloEntry halos[kHalosPerJob];
    float depths[kHalosPerJob];
    Vector3f cameraPosition;
    int count;
};

class HaloManager
{
public:
    // 1 for an empty manager, else the last entry's handle + 1.
    int AddHalo();
    // A handle no entry holds changes nothing.
    void UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layerMask);
    void RemoveHalo(int handle);
    // worldToCamera: the camera's view matrix, or one eye's in single-pass stereo.
    void RenderHalos(const CullingResults& results, ShaderStateContext& context, const Matrix4x4f& worldToCamera);

    const std::vector<HaloEntry>& GetEntries() const { return m_Entries; }

private:
    std::vector<HaloEntry> m_Entries;
};

void CreateHaloManager();
void DestroyHaloManager();
// Null before CreateHaloManager and after DestroyHaloManager.
HaloManager* GetHaloManager();
// The process-wide halo material (null until a halo shader made one).
Material* GetHaloMaterial();

// The vertices of one halo (21 x 24 bytes): the geometry job's body, also used by benchmarks.
// colorSpace: 1 converts the colour to linear space; swapRedBlue: the device wants BGRA colours.
void WriteHaloVertices(const HaloEntry& halo, float depth, const Vector3f& cameraPosition, int colorSpace,
                       bool swapRedBlue, uint8_t* out);

class Halo : public Behaviour
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("Halo");

    Halo(MemoryLabel label, ObjectCreationMode mode);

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

    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    int GetHandle() const { return m_Handle; }

    static TypeRecord s_TypeRecord;

private:
    void WriteEntry();

    ColorRGBA32 m_Color{0, 0, 0, 0};
    float m_Size = 0.0f;
    int m_Handle = 0;
};

// Present so scenes holding it load and save; halos draw for every camera with or without one.
class HaloLayer : public Behaviour
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("HaloLayer");

    HaloLayer(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
    }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    static TypeRecord s_TypeRecord;
};
