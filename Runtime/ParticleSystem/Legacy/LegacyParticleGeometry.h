#pragma once
// The legacy particle renderer's geometry: the sprite-sheet tile table and the four camera-facing
// corners written per particle (36-byte vertices, quads, no indices). Pure functions over a copy of
// the particles, so drawing never touches the emitter. Main thread (render loop).
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticles.h"

// The most sprite-sheet cells one renderer keeps; a larger stored sheet keeps no table.
inline constexpr int64_t kMaxLegacyParticleTiles = 65536;

struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    uint8_t color[4];
    float uv[2];
};
static_assert(sizeof(LegacyParticleVertex) == 36);

struct LegacyParticleRenderData
{
    Matrix4x4f particleToWorld;
    Matrix4x4f worldToCamera;
    Vector3f cameraVelocity{0.0f, 0.0f, 0.0f};
    Quaternionf cameraRotation;
    float sizeScaleA = 0.0f;
    float sizeScaleB = 0.0f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    int stretchMode = 0;
    int totalFrames = 0;
    bool useWorldSpace = true;
    // A render node's own copies: the particles ("TempJobAlloc", freed by the node's release) and
    // the tile table (in the node queue's pages).
    int particleCount = 0;
    LegacyParticle* particles = nullptr;
    int tileCount = 0;
    Rectf* tiles = nullptr;
};

// Fills tiles with xTile × yTile cells, left to right and rows from the top down; raises both
// counts to at least 1. One cell, or more than kMaxLegacyParticleTiles, leaves no table; the
// latter answers false so the caller can report it.
bool GenerateLegacyParticleUVTiles(int& xTile, int& yTile, dynamic_array<Rectf>& tiles);

// The particles in drawing order for the sorted mode: ascending camera depth (the depth row of
// particleToCamera without its translation), so the farthest comes first. sorted is refilled.
void SortLegacyParticlesBackToFront(const Matrix4x4f& particleToCamera, const LegacyParticle* particles, int count,
                                    dynamic_array<LegacyParticle>& sorted);

// Writes four vertices per drawn particle into out (room for 4 × count) and answers how many
// particles were written; a stretched-back particle with no side direction is skipped.
int GenerateLegacyParticleGeometry(const LegacyParticleRenderData& data, const LegacyParticle* particles, int count,
                                   const Rectf* tiles, int tileCount, bool swapRedBlue, LegacyParticleVertex* out);
