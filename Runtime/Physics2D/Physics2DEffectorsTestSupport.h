#pragma once
// Stored forms of the effectors as older versions wrote them, for tests and fuzz seeds: an area
// effector of version 1 with its angle under "m_ForceDirection" (world angles only then), and a
// platform effector with the side and one-way switches under their former names.
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"

#include <cstdint>

struct LegacyAreaEffector2DLayout
{
    bool useColliderMask = true;
    BitField colliderMask{0xFFFFFFFFu};
    float forceDirection = 45.0f;
    float forceMagnitude = 10.0f;
    float forceVariation = 0.0f;
    int32_t forceTarget = 5;
    float drag = 0.0f;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(useColliderMask, "m_UseColliderMask", kMetaFlagAlignBytes);
        transfer.Transfer(colliderMask, "m_ColliderMask");
        transfer.Transfer(forceDirection, "m_ForceDirection");
        transfer.Transfer(forceMagnitude, "m_ForceMagnitude");
        transfer.Transfer(forceVariation, "m_ForceVariation");
        transfer.Transfer(forceTarget, "m_ForceTarget");
        transfer.Transfer(drag, "m_Drag");
    }
};

struct LegacyPlatformEffector2DLayout
{
    bool useColliderMask = true;
    BitField colliderMask{0xFFFFFFFFu};
    bool oneWay = false;
    bool sideFriction = true;
    bool sideBounce = true;
    float sideAngleVariance = 30.0f;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(useColliderMask, "m_UseColliderMask", kMetaFlagAlignBytes);
        transfer.Transfer(colliderMask, "m_ColliderMask");
        transfer.Transfer(oneWay, "m_OneWay", kMetaFlagAlignBytes);
        transfer.Transfer(sideFriction, "m_SideFriction");
        transfer.Transfer(sideBounce, "m_SideBounce", kMetaFlagAlignBytes);
        transfer.Transfer(sideAngleVariance, "m_SideAngleVariance");
    }
};
