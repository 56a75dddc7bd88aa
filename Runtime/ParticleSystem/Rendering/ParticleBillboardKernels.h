#pragma once
// Billboard vertex generation: the fifteen quad kernels (one template specialised by render
// mode, alignment, rotation kind, pivot and the uniform-rotation case), the four billboard
// dispatchers and the renderer's selection over them, plus the small operations the renderer's
// geometry and trail jobs call.
//
// Kernels run on a job worker inside a geometry job. They read the job record, the scratch
// block, the settings copy and the particle buffer, and write only the output: four vertices per
// particle for the live count rounded up to 4, in the layout of the effective stream mask. They
// keep no state, allocate nothing and report nothing; degenerate geometry takes fixed fallbacks.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Meshes/LineGeometry.h"
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobData.h"
#include "Runtime/ParticleSystem/Rendering/ParticleVertexWriter.h"

#include <cstdint>

#define PARTICLE_FILL_ARGS                                                                                   \
    VertexWriter out, const ParticleGeometryJobData &job, ParticleRenderModules modules,                    \
        const ParticleRenderScratch &scratch, const ParticleSystemRendererData &settings,                   \
        const ParticleSystemParticles &particles

void FillStretchedFull(PARTICLE_FILL_ARGS);
void FillHorizontalFull(PARTICLE_FILL_ARGS);
void FillVerticalFull(PARTICLE_FILL_ARGS);
void FillStretchedPlain(PARTICLE_FILL_ARGS);
void FillHorizontalOrVerticalPlain(PARTICLE_FILL_ARGS);
void FillBillboardFullRot3DUniform(PARTICLE_FILL_ARGS);
void FillBillboardFullRot3D(PARTICLE_FILL_ARGS);
void FillFacingRot2D(PARTICLE_FILL_ARGS);
void FillBillboardFullRot2DUniform(PARTICLE_FILL_ARGS);
void FillBillboardFullRot2D(PARTICLE_FILL_ARGS);
void FillFacingRot3D(PARTICLE_FILL_ARGS);
void FillBillboardPlainRot3DUniform(PARTICLE_FILL_ARGS);
void FillBillboardPlainRot3D(PARTICLE_FILL_ARGS);
void FillBillboardPlainRot2DUniform(PARTICLE_FILL_ARGS);
void FillBillboardPlainRot2D(PARTICLE_FILL_ARGS);

// Facing when "m_RenderAlignment" is 3, else uniform when flags bit 30 is set, else general.
void FillBillboardsFullRot3D(PARTICLE_FILL_ARGS);
void FillBillboardsFullRot2D(PARTICLE_FILL_ARGS);
void FillBillboardsPlainRot3D(PARTICLE_FILL_ARGS);
void FillBillboardsPlainRot2D(PARTICLE_FILL_ARGS);

// The renderer's selection: the full path when the pivot is longer than sqrt(1e-5) or the buffer
// uses 3D size, then by render mode; mesh and none write nothing.
void FillParticleVertices(PARTICLE_FILL_ARGS);
void FillParticleVerticesFull(PARTICLE_FILL_ARGS);
void FillParticleVerticesPlain(PARTICLE_FILL_ARGS);

#undef PARTICLE_FILL_ARGS

// The geometry job's index output: i, i + 1, i + 2, i, i + 2, i + 3 for i = 0, 4, 8, ... below
// indexCount / 6 × 4.
void WriteParticleQuadIndices(uint16_t* out, uint32_t indexCount);

// The geometry job's body once the record is prepared: quad indices when the record has index
// output but no vertex output, else the scratch block, the render-time evaluation, the vertices
// and the scratch's free; then the release of the job's buffer reference (the last holder frees
// the buffer and the render-time modules). Runs on a worker; reads only its record.
void ExecuteParticleGeometryJob(ParticleGeometryJobData& job);

// The two strip vertices of trail point i of n (three at the first and the last point), through
// WriteLineVertex: inner points p − d (across 1) then p + d (across 0), d from the inner direction
// of i − 1; end points p + d (across 1) then p − d (across 0), d from the end direction of
// min(i + 1, n − 1), the first vertex doubled at the first point and the second at the last.
// Offsets move x and y; the colour's red and blue swap when the device takes BGRA colours.
void EmitTrailPointVertices(LineVertex*& out, const Matrix4x4f& matrix, const ParticleTrailPoint* points,
                            const Vector2f* innerDirections, const Vector2f* endDirections, int n, int i,
                            uint32_t color, const Vector2f& width, float along);
