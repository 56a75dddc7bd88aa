#pragma once
// Least form of the wind zone until terrain and wind land: the component with its six serialized
// settings, read and written directly by the script calls, and the wind manager's list of the
// zones whose game object is active (the particles' external forces walk it). Nothing here
// computes wind. Main thread only.
#include "Runtime/Terrain/TerrainClassIDs.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstddef>
#include <cstdint>

class WindZone;

// A list link that knows its zone; the node comes first so a link converts back to its record.
struct WindZoneLink
{
    IntrusiveListNode node;
    WindZone* owner = nullptr;
};

// Its first member is the circular list of the active zones.
struct WindManager
{
    IntrusiveListNode activeZones;
    WindManager() { activeZones.InitializeAsListHead(); }
    static WindZone* ZoneOfNode(const IntrusiveListNode* node)
    {
        static_assert(offsetof(WindZoneLink, node) == 0);
        return reinterpret_cast<const WindZoneLink*>(node)->owner;
    }
};

inline WindManager& GetWindManager()
{
    static WindManager* s_Manager = new WindManager();
    return *s_Manager;
}

class WindZone final : public Component
{
public:
    static constexpr int32_t kPersistentID = TerrainClassPersistentID("WindZone");
    enum Mode : int32_t
    {
        kDirectional = 0,
        kSpherical = 1
    };

    WindZone(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) { m_Link.owner = this; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    void VirtualTransfer(SafeReadTransfer& transfer) override { TransferObjectRoot(transfer, *this, "WindZone"); }
    void VirtualTransfer(SwappedStreamReadTransfer& transfer) override { TransferObjectRoot(transfer, *this, "WindZone"); }
    void VirtualTransfer(TypeTreeTransfer& transfer) override { TransferObjectRoot(transfer, *this, "WindZone"); }
    void VirtualTransfer(RemapTransfer& transfer) override { TransferObjectRoot(transfer, *this, "WindZone"); }
    void VirtualTransfer(StreamReadTransfer& transfer) override { TransferObjectRoot(transfer, *this, "WindZone"); }
    void VirtualTransfer(StreamWriteTransfer& transfer) override { TransferObjectRoot(transfer, *this, "WindZone"); }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_WindMain, "m_WindMain");
        transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
        transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
        transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
    }

    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Component::AwakeFromLoad(mode);
        const GameObject* owner = GetGameObjectPtr();
        if (owner != nullptr && owner->IsActive() && !m_Link.node.IsInList())
            m_Link.node.InsertBefore(GetWindManager().activeZones);
    }
    void Deactivate(int mode) override
    {
        m_Link.node.Unlink();
        Component::Deactivate(mode);
    }
    bool IsInWindManager() const { return m_Link.node.IsInList(); }

    int32_t m_Mode = kDirectional;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindTurbulence = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;

    inline static TypeRecord s_TypeRecord{};

private:
    WindZoneLink m_Link;
};
