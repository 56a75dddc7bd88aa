#pragma once
// Stored forms of the legacy emitters that the present classes no longer write, for the reader
// tests and the fuzz target's seeds.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Serialization/TransferBase.h"

// The emitter fields as the first stored version wrote them (its emitter velocity scale 40 times
// the present one's).
struct VersionOneEmitterLayout
{
    bool enabled = true;
    bool emit = true;
    float minSize = 0.1f, maxSize = 0.1f, minEnergy = 3.0f, maxEnergy = 3.0f, minEmission = 50.0f,
          maxEmission = 50.0f;
    Vector3f worldVelocity{0, 1, 0}, localVelocity{0, 0, 0}, rndVelocity{1, 1, 1};
    float emitterVelocityScale = 2.0f;
    Vector3f tangentVelocity{0, 0, 0};
    float angularVelocity = 0.0f, rndAngularVelocity = 0.0f;
    bool rndRotation = false, useWorldSpace = true, oneShot = false;
    Vector3f ellipsoid{1, 1, 1};
    float minEmitterRange = 0.0f;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(enabled, "m_Enabled", kMetaFlagHideInEditor);
        transfer.Transfer(emit, "m_Emit", kMetaFlagAlignBytes);
        transfer.Transfer(minSize, "minSize");
        transfer.Transfer(maxSize, "maxSize");
        transfer.Transfer(minEnergy, "minEnergy");
        transfer.Transfer(maxEnergy, "maxEnergy");
        transfer.Transfer(minEmission, "minEmission");
        transfer.Transfer(maxEmission, "maxEmission");
        transfer.Transfer(worldVelocity, "worldVelocity");
        transfer.Transfer(localVelocity, "localVelocity");
        transfer.Transfer(rndVelocity, "rndVelocity");
        transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
        transfer.Transfer(tangentVelocity, "tangentVelocity");
        transfer.Transfer(angularVelocity, "angularVelocity");
        transfer.Transfer(rndAngularVelocity, "rndAngularVelocity");
        transfer.Transfer(rndRotation, "rndRotation");
        transfer.Transfer(useWorldSpace, "Simulate in Worldspace?");
        transfer.Transfer(oneShot, "m_OneShot");
        transfer.Align();
        transfer.Transfer(ellipsoid, "m_Ellipsoid");
        transfer.Transfer(minEmitterRange, "m_MinEmitterRange");
    }
};
