// A frame's human poses read by 100 pose handlers, each over its own copy of the code-built rig
// (its 30 transforms, an avatar the avatar builder made from the rig's human description), beside
// reading the same transforms' local rotations directly in the same run. The ratio benchmark
// reports how much the retargeting into muscle space costs over the plain reads.
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/Human/AvatarBuilder.h"
#include "Runtime/Animation/Human/HumanPoseHandler.h"
#include "Runtime/Animation/Human/HumanoidDescriptionTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kHandlers = 100;

struct PoseReaders
{
    std::vector<HumanPoseHandler*> handlers;
    std::vector<std::vector<Transform*>> rigs;
    float muscles[kHumanPoseHandlerMuscleCount] = {};
    float checksum = 0.0f;

    PoseReaders()
    {
        EnsurePlayerClassesInitialized();
        const HumanoidRigDescription rig = MakeHumanoidRigDescription();
        for (int h = 0; h < kHandlers; ++h)
        {
            std::vector<Transform*> transforms;
            for (const HumanoidRigNode& node : rig.nodes)
            {
                GameObject* object = CreateGameObject(node.name.c_str(), true, 0, "Transform", nullptr);
                Transform* transform = static_cast<Transform*>(object->FindTransform());
                if (node.parent >= 0)
                    transform->SetParent(transforms[size_t(node.parent)], Transform::kLocalPositionStays);
                transform->SetLocalPosition(node.position);
                // A bent pose, different per handler, so neither side reads the reference pose.
                transform->SetLocalRotation(Normalize(Quaternionf(0.05f * float(h % 7), 0.02f, 0.0f, 1.0f)));
                transforms.push_back(transform);
            }
            Avatar* avatar = static_cast<Avatar*>(
                Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            AvatarBuilder::BuildAvatar(*avatar, transforms[0]->GetGameObject(), rig.description, kAvatarBuildHumanoid,
                                       true);
            handlers.push_back(HumanPoseHandler::Create(avatar, transforms[0]));
            rigs.push_back(std::move(transforms));
        }
    }

    void ReadPoses()
    {
        for (HumanPoseHandler* handler : handlers)
        {
            Vector3f position;
            Quaternionf rotation;
            handler->GetHumanPose(position, rotation, muscles, kHumanPoseHandlerMuscleCount);
            checksum += muscles[0] + position.y;
        }
    }

    void ReadRotations()
    {
        for (const std::vector<Transform*>& rig : rigs)
            for (const Transform* transform : rig)
                checksum += transform->GetLocalRotation().x;
    }
};

PoseReaders& Readers()
{
    static PoseReaders readers;
    return readers;
}

void BM_HumanPoseHandler_GetHumanPose100(benchmark::State& state)
{
    PoseReaders& readers = Readers();
    for (auto _ : state)
        readers.ReadPoses();
    benchmark::DoNotOptimize(readers.checksum);
}
BENCHMARK(BM_HumanPoseHandler_GetHumanPose100);

void BM_HumanPoseHandler_PlainLocalRotations100(benchmark::State& state)
{
    PoseReaders& readers = Readers();
    for (auto _ : state)
        readers.ReadRotations();
    benchmark::DoNotOptimize(readers.checksum);
}
BENCHMARK(BM_HumanPoseHandler_PlainLocalRotations100);

// Both sides timed in the same process over the same rigs, the fastest of seven interleaved rounds.
void BM_HumanPoseHandlerRatio(benchmark::State& state)
{
    PoseReaders& readers = Readers();
    double best[2] = {1e30, 1e30};
    for (auto _ : state)
        for (int round = 0; round < 7; ++round)
            for (int side = 0; side < 2; ++side)
            {
                const auto start = std::chrono::steady_clock::now();
                for (int frame = 0; frame < 20; ++frame)
                    side == 0 ? readers.ReadPoses() : readers.ReadRotations();
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                best[side] = std::min(best[side], seconds);
            }
    state.counters["pose_handlers_over_plain_reads"] = best[0] / best[1];
    benchmark::DoNotOptimize(readers.checksum);
}
BENCHMARK(BM_HumanPoseHandlerRatio)->Iterations(1);
} // namespace
