#pragma once
// Fixtures of the avatar evaluation tests: an allocator that counts the blocks not given back (its
// blocks sit in one buffer, as a blob's 32-bit offsets need), and a humanoid avatar constant over
// the code-built human rig (its avatar skeleton is the human skeleton, in the reference pose).
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Human/HumanRigTestSupport.h"

#include <vector>

class AvatarEvaluationAllocator final : public RuntimeAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        const uintptr_t base = reinterpret_cast<uintptr_t>(m_Buffer.data());
        const uintptr_t p = (base + m_Used + alignment - 1) / alignment * alignment;
        if (p + size > base + m_Buffer.size())
            return nullptr;
        m_Used = p + size - base;
        ++live;
        return reinterpret_cast<void*>(p);
    }
    void Deallocate(void* block) override
    {
        if (block != nullptr)
            --live;
    }
    int live = 0;

private:
    std::vector<unsigned char> m_Buffer = std::vector<unsigned char>(1 << 20);
    size_t m_Used = 0;
};

struct HumanoidAvatarFixture
{
    HumanRig rig;
    AvatarConstant* constant = nullptr;

    HumanoidAvatarFixture()
    {
        SkeletonPose* localReference = CreateSkeletonPose(*rig.skeleton, rig.arena);
        ComputeLocalPose(*rig.skeleton, *rig.referenceGlobal, *localReference);
        constant = CreateAvatarConstant(rig.skeleton, localReference, localReference, rig.human, nullptr, -1, xform(),
                                        rig.arena);
    }
};

// The records of one animator over a constant, as the avatar bind makes them.
struct AvatarRecords
{
    AvatarEvaluationAllocator allocator;
    const AvatarConstant& constant;
    AvatarInput* input = nullptr;
    AvatarMemory* memory = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarOutput* output = nullptr;

    AvatarRecords(const AvatarConstant& avatar, bool hasTransformHierarchy, const ValueArrayConstant* values,
                  bool withMotionOutput)
        : constant(avatar)
    {
        input = CreateAvatarInput(allocator);
        memory = CreateAvatarMemory(constant, allocator);
        workspace = CreateAvatarWorkspace(constant, hasTransformHierarchy, allocator);
        output = CreateAvatarOutput(constant, allocator);
        if (values != nullptr)
            BindAvatarWorkspace(*workspace, withMotionOutput, *values, allocator);
    }
    ~AvatarRecords()
    {
        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
        DestroyAvatarMemory(memory, allocator);
        DestroyAvatarInput(input, allocator);
    }
    AvatarRecords(const AvatarRecords&) = delete;
    AvatarRecords& operator=(const AvatarRecords&) = delete;
};
