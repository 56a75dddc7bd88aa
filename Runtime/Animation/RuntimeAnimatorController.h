#pragma once
// The least controller base the animation module registers until the animator's controllers
// land: "RuntimeAnimatorController" (persistent id 93, abstract) and "AnimatorController"
// (persistent id 91), named objects whose clip list (instance ids, in controller order) is all
// the module's callers read of them yet. Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"

class RuntimeAnimatorController : public NamedObject
{
public:
    static constexpr int32_t kClassID = 93;
    RuntimeAnimatorController(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static inline TypeRecord s_TypeRecord{};

    // The clips the controller's states play, as instance ids.
    virtual dynamic_array<InstanceID> GetAnimationClips() const { return dynamic_array<InstanceID>(kMemDynamicArray); }
};

class AnimatorController : public RuntimeAnimatorController
{
public:
    static constexpr int32_t kClassID = 91;
    AnimatorController(MemoryLabel label, ObjectCreationMode mode) : RuntimeAnimatorController(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static inline TypeRecord s_TypeRecord{};

    dynamic_array<InstanceID> GetAnimationClips() const override { return m_Clips; }
    void SetAnimationClips(const dynamic_array<InstanceID>& clips) { m_Clips = clips; }

private:
    dynamic_array<InstanceID> m_Clips{kMemDynamicArray};
};
