#pragma once
// The component that marks where light probes were placed. The probes themselves arrive baked in
// the LightProbes asset, so a group carries nothing but its behaviour fields; while enabled on an
// active object it sits in a process-wide list of enabled groups (newest first), which nothing in
// the player reads. Main thread only.
#include "Runtime/Rendering/RenderingClassIDs.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>

class LightProbeGroup;

// A list link that knows its group; the node comes first so a link converts back to its record.
struct LightProbeGroupLink
{
    IntrusiveListNode node;
    LightProbeGroup* owner = nullptr;
};

class LightProbeGroup final : public Behaviour
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("LightProbeGroup");

    LightProbeGroup(MemoryLabel label, ObjectCreationMode mode);
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
    }

    void AddToManager() override;
    void RemoveFromManager() override;
    bool IsInEnabledList() const { return m_Link.node.IsInList(); }
    const LightProbeGroupLink& GetEnabledListLink() const { return m_Link; }

    static TypeRecord s_TypeRecord;

private:
    LightProbeGroupLink m_Link;
};

// The first enabled group (the one enabled last), or null; next of a group, or null at the end.
LightProbeGroup* GetFirstEnabledLightProbeGroup();
LightProbeGroup* GetNextEnabledLightProbeGroup(const LightProbeGroup& group);
