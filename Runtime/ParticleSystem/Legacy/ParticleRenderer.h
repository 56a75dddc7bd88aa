#pragma once
// The legacy particle renderer: draws the particles of the legacy emitter on its game object as
// four-vertex quads written into the device's dynamic geometry buffer. It is renderable, and in
// the renderer scene, only while the emitter has particles; the emitter queues it each frame so
// that UpdateSceneRegistration runs before the next culling. Each camera's render node carries
// copies of the particles and of the tile table, so drawing never reads the emitter. Main thread
// only (the node is made during culling output, drawn by the render loop).
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticleGeometry.h"

class ParticleEmitter;

enum LegacyParticleRenderMode : int32_t
{
    kLegacyParticleBillboard = 0,
    kLegacyParticleStretchedForward = 1,
    kLegacyParticleSortedBillboard = 2,
    kLegacyParticleStretched = 3,
    kLegacyParticleHorizontal = 4,
    kLegacyParticleVertical = 5,
};

// The stored sprite sheet ("UV Animation").
struct UVAnimation
{
    int32_t xTile = 1;
    int32_t yTile = 1;
    float cycles = 1.0f;

    static const char* GetTypeString() { return "UVAnimation"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(xTile, "x Tile");
        transfer.Transfer(yTile, "y Tile");
        transfer.Transfer(cycles, "cycles");
    }
};

class ParticleRenderer : public Renderer
{
public:
    static constexpr int16_t kClassVersion = 2;

    ParticleRenderer(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

    // The bounds are made in UpdateTransformInfo.
    void UpdateLocalAABB() override {}
    void UpdateSceneRegistration() override;
    void UpdateTransformInfo() override;
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;

    static void DrawCallback(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subMesh);
    static void ReleaseNodeData(RenderNodeQueue& queue, int nodeIndex);
    // The node's vertices (four per drawn particle) into out; answers the particles written.
    static int GenerateGeometry(const LegacyParticleRenderData& data, bool swapRedBlue, LegacyParticleVertex* out);
    // Grows bounds by the tail of every moving particle (stretch mode 3 draws backwards from it).
    static void AddStretchTailsToBounds(const LegacyParticle* particles, int count, float lengthScale,
                                        float velocityScale, PrivateParticleInfo& bounds);

    // Sprite sheet. A sheet of more than kMaxLegacyParticleTiles cells keeps no table and logs
    // one error naming the renderer.
    void GenerateUVTiles();
    void SetUVTiles(const Rectf* rects, int count);
    const dynamic_array<Rectf>& GetUVTiles() const { return m_UVTiles; }
    int GetXTile() const { return m_UVAnimation.xTile; }
    void SetXTile(int value);
    int GetYTile() const { return m_UVAnimation.yTile; }
    void SetYTile(int value);
    float GetUVAnimationCycles() const { return m_UVAnimation.cycles; }
    void SetUVAnimationCycles(float value);

    // Scripts store these unchanged.
    int GetRenderMode() const { return m_StretchParticles; }
    void SetRenderMode(int value) { m_StretchParticles = value; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float value) { m_LengthScale = value; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float value) { m_VelocityScale = value; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    void SetCameraVelocityScale(float value) { m_CameraVelocityScale = value; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float value) { m_MaxParticleSize = value; }

private:
    ParticleEmitter* FindEmitter() const;

    float m_CameraVelocityScale = 0.0f;
    int32_t m_StretchParticles = kLegacyParticleBillboard;
    float m_LengthScale = 2.0f;
    float m_VelocityScale = 0.0f;
    float m_MaxParticleSize = 0.25f;
    UVAnimation m_UVAnimation;
    dynamic_array<Rectf> m_UVTiles;
};

// The size limit depth × sizeScaleA + sizeScaleB: maxParticleSize of the view's width at the
// particle's depth (perspective: the far plane's width scaled down with the depth).
void SetLegacyParticleSizeLimit(bool orthographic, float farPlaneWidth, float farClip, float maxParticleSize,
                                LegacyParticleRenderData& data);
