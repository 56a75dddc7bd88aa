// LightProbes as a scene's assets carry them: fuzzed bytes read by the stream reader, the
// byte-swapping reader or the tolerant reader, then searched from every start cell (and from out
// of range starts) at points inside, on and outside the hull, interpolated, looked up by probe-set
// hash and written back. Positions, cells, their links and the coefficients all come from the
// input; the load checks must keep every search inside the arrays and every walk bounded.
//
// The first input byte picks the reader: 0 native stream, 1 swapped stream, else a tree blob and
// data. The rest is the data.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightProbesTestSupport.h"

#include <string>

namespace
{
LightProbes* NewFuzzLightProbes()
{
    auto* probes = static_cast<LightProbes*>(
        Object::Produce(TypeOf<LightProbes>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    probes->Reset();
    return probes;
}

constexpr Vector3f kFuzzProbePositions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                                             Vector3f(0, 0, 1)};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    LightProbes* probes = NewFuzzLightProbes();
    FuzzReadObject(*probes, data[0], data + 1, data + size);

    const Vector3f points[] = {Vector3f(0.1f, 0.2f, 0.3f), Vector3f(0.25f, 0.25f, 0.0f), Vector3f(5, -3, 2),
                               Vector3f(-100, 40, 7), Vector3f(0, 0, 0)};
    const int cells = probes->GetTetrahedraCount();
    for (const Vector3f& point : points)
        for (int start = -1; start <= cells && start < 64; ++start)
        {
            int cell = start;
            float weights[4] = {};
            float t = 0.0f;
            probes->GetTetrahedronWeights(point, cell, weights, t);
            SphericalHarmonicsL2 sh;
            probes->InterpolateProbeSH(cell, weights, 1.0f, sh);
            probes->InterpolateProbeOcclusion(cell, weights, 0);
            int again = start;
            probes->InterpolateProbeSH(point, again, 0.5f, sh);
        }
    probes->BuildProbeSetLookup();
    for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
    {
        probes->FindProbeSetOffset(set.m_Hash);
        probes->GetNonTetrahedralizedProbeSetRange(set.m_Hash);
    }

    dynamic_array<uint8_t> written(kMemSerialization);
    MemoryCacheWriter sink(written);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    probes->VirtualTransfer(writer);
    writer.CompleteWriting();
    DeleteObjectLocked(probes);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    LightProbes* probes = NewFuzzLightProbes();
    LightProbeData data = MakeOneTetrahedronProbeData(kFuzzProbePositions);
    ProbeSetIndex set;
    set.m_Hash.bytes[3] = 9;
    set.m_Size = 4;
    data.m_ProbeSets.push_back(set);
    data.m_NonTetrahedralizedProbeSetIndexMap.push_back(ProbeSetHashIndex{set.m_Hash, 0});
    dynamic_array<LightProbeOcclusion> occlusion(kMemTempAlloc);
    occlusion.resize_initialized(4);
    probes->SetData(data, MakeConstantProbeCoefficients(4, 0.8f, 0.2f, 0.4f), occlusion);
    WriteObjectFuzzSeeds(folder, "one_tetrahedron", *probes, sizeof(LightProbes));
    DeleteObjectLocked(probes);
    LightProbes* cubic = NewFuzzLightProbes();
    cubic->SetData(MakeOneTetrahedronProbeData(kFuzzProbePositions, -1), MakeConstantProbeCoefficients(4, 1, 1, 1),
                   dynamic_array<LightProbeOcclusion>(kMemTempAlloc));
    WriteObjectFuzzSeeds(folder, "cubic_outer_cells", *cubic, sizeof(LightProbes));
    DeleteObjectLocked(cubic);
    // Links the load refuses, and valid links that run in a circle.
    LightProbeData damaged = MakeOneTetrahedronProbeData(kFuzzProbePositions);
    damaged.m_Tetrahedralization.m_Tetrahedra[2].neighbors[1] = 1000;
    LightProbes* refused = NewFuzzLightProbes();
    refused->SetData(damaged, MakeConstantProbeCoefficients(4, 1, 1, 1), dynamic_array<LightProbeOcclusion>(kMemTempAlloc));
    WriteObjectFuzzSeeds(folder, "damaged_links", *refused, sizeof(LightProbes));
    DeleteObjectLocked(refused);
    LightProbeData circle = MakeOneTetrahedronProbeData(kFuzzProbePositions);
    for (size_t i = 0; i < circle.m_Tetrahedralization.m_Tetrahedra.size(); ++i)
    {
        circle.m_Tetrahedralization.m_Tetrahedra[i] = circle.m_Tetrahedralization.m_Tetrahedra[0];
        for (int n = 0; n < 4; ++n)
            circle.m_Tetrahedralization.m_Tetrahedra[i].neighbors[n] = int((i + 1) % 5);
    }
    LightProbes* circling = NewFuzzLightProbes();
    circling->SetData(circle, MakeConstantProbeCoefficients(4, 1, 1, 1), dynamic_array<LightProbeOcclusion>(kMemTempAlloc));
    WriteObjectFuzzSeeds(folder, "circling_links", *circling, sizeof(LightProbes));
    DeleteObjectLocked(circling);
    LightProbes* empty = NewFuzzLightProbes();
    WriteObjectFuzzSeeds(folder, "default", *empty, sizeof(LightProbes));
    DeleteObjectLocked(empty);
}
