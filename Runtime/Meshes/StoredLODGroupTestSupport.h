#pragma once
// A LODGroup as version-1 data stored it (its levels as "LODStruct50" records carrying the fade
// mode), written through the stream writer and the type-tree generator like a class of its own,
// so tests and the fuzz seeds can store data the tolerant reader must upgrade.
#include "Runtime/Meshes/LODGroup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <vector>

// A level as version-1 files stored it.
struct StoredLODStruct50
{
    float screenRelativeHeight = 0.0f;
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers{kMemDynamicArray};
    static constexpr const char* GetTypeString() { return "LODStruct50"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};

struct StoredLODGroupV1
{
    PPtr<GameObject> gameObject;
    Vector3f localReferencePoint{1, 2, 3};
    float size = 4.0f;
    std::vector<StoredLODStruct50> levels;
    bool enabled = true;
    static constexpr const char* GetTypeString() { return "LODGroup"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(localReferencePoint, "m_LocalReferencePoint");
        transfer.Transfer(size, "m_Size");
        TransferStdVector<16>(transfer, levels, "m_LODs", "vector");
        transfer.Transfer(enabled, "m_Enabled", kMetaFlagAlignBytes);
    }
};
