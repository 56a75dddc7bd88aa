#pragma once
// The draw order of a geometry job's particles: one {index, key} pair per particle, keys by the
// renderer's sort mode, ordered by descending key read as an unsigned word, the list padded to
// a multiple of 4 with its last pair. Runs on the job's worker over the job's own scratch.
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobData.h"

#include <cstdint>

struct ParticleSortPair
{
    uint32_t index;
    uint32_t key;
};
static_assert(sizeof(ParticleSortPair) == 8, "the scratch holds two words a particle");

inline bool CompareSortKeysDescending(const ParticleSortPair& a, const ParticleSortPair& b)
{
    return a.key > b.key;
}

// Keys of the live particles: by distance (mode 1, the view depth below the camera plane, every
// key negative so the farthest comes first), oldest in front (2: 100 − elapsed percent, at least
// 0) or youngest in front (3: the elapsed percent). Other modes give the buffer order.
void ComputeSortKeys(ParticleSortPair* pairs, const ParticleSystemParticles& particles,
                     const Matrix4x4f& systemToCamera, int sortMode);
// Keys, the unstable sort and the padding, into pairs (room for the padded count).
void SortParticles(ParticleSortPair* pairs, const ParticleSystemParticles& particles,
                   const Matrix4x4f& systemToCamera, int sortMode);
