#pragma once
// Stored forms of the 2D components for tests and fuzz seeds: the type tree and bytes the
// engine's own writers make, of the current classes or of the layouts older versions stored
// (a version-1 or version-3 Rigidbody2D with its fixed-angle and kinematic switches, a version-1
// box or circle with "m_Center"), and the tolerant read of such a form into a component.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cstdint>
#include <memory>

struct Physics2DStoredForm
{
    std::unique_ptr<TypeTree> tree = std::make_unique<TypeTree>();
    dynamic_array<uint8_t> bytes{kMemSerialization};
};

// Written without the owner reference, as the reads below expect.
template <typename Layout>
Physics2DStoredForm WritePhysics2DLayout(Layout& layout, const char* typeName)
{
    Physics2DStoredForm form;
    TypeTreeTransfer generate(*form.tree, kSkipOwnerReferences);
    TransferObjectRoot(generate, layout, typeName);
    MemoryCacheWriter sink(form.bytes);
    StreamWriteTransfer write(kSkipOwnerReferences);
    write.SetupWrite(sink);
    TransferObjectRoot(write, layout, typeName);
    write.CompleteWriting();
    return form;
}

inline Physics2DStoredForm WritePhysics2DObject(Object& object)
{
    Physics2DStoredForm form;
    TypeTreeTransfer generate(*form.tree, kSkipOwnerReferences);
    object.VirtualTransfer(generate);
    MemoryCacheWriter sink(form.bytes);
    StreamWriteTransfer write(kSkipOwnerReferences);
    write.SetupWrite(sink);
    object.VirtualTransfer(write);
    write.CompleteWriting();
    return form;
}

inline void SafeReadPhysics2DForm(const Physics2DStoredForm& form, Object& object)
{
    MemoryCacheReader source(form.bytes);
    SafeReadTransfer transfer;
    transfer.Init(form.tree->Root(), 0, form.bytes.size(), kSkipOwnerReferences, kMemSerialization)
        .InitRead(source, 0, form.bytes.size());
    object.VirtualTransfer(transfer);
}

// A Rigidbody2D as versions 1 to 3 stored it: no body type, a kinematic switch, and up to
// version 1 a fixed-angle switch.
struct LegacyRigidbody2DLayout
{
    int version = 1;
    bool simulated = true;
    float mass = 1.0f;
    float linearDrag = 0.0f;
    float angularDrag = 0.05f;
    float gravityScale = 1.0f;
    int32_t interpolate = 0;
    int32_t sleepingMode = 1;
    int32_t collisionDetection = 0;
    int32_t constraints = 0;
    bool fixedAngle = false;
    bool isKinematic = false;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(simulated, "m_Simulated", kMetaFlagAlignBytes);
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(linearDrag, "m_LinearDrag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
        transfer.Transfer(gravityScale, "m_GravityScale");
        transfer.Transfer(interpolate, "m_Interpolate");
        transfer.Transfer(sleepingMode, "m_SleepingMode");
        transfer.Transfer(collisionDetection, "m_CollisionDetection");
        transfer.Transfer(constraints, "m_Constraints");
        if (version <= 1)
            transfer.Transfer(fixedAngle, "m_FixedAngle", kMetaFlagAlignBytes);
        transfer.Transfer(isKinematic, "m_IsKinematic", kMetaFlagAlignBytes);
    }
};

// A box or circle of version 1: the offset stored as "m_Center".
struct LegacyColliderShapeLayout
{
    bool box = true;
    float density = 1.0f;
    Vector2f center{0.0f, 0.0f};
    Vector2f size{1.0f, 1.0f};
    float radius = 0.5f;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(density, "m_Density");
        if (box)
            transfer.Transfer(size, "m_Size");
        else
            transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(center, "m_Center");
    }
};

// A PhysicsMaterial2D as stored, with values the setters would not let through.
struct StoredPhysicsMaterial2DLayout
{
    core::string name = "stored";
    float friction = 0.4f;
    float bounciness = 0.0f;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(friction, "friction");
        transfer.Transfer(bounciness, "bounciness");
    }
};
