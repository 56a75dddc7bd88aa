// The trigger-particle reads and writes a script drives: the category, the offset and the count
// are the script's, the collected lists are whatever the frame left (indices past the live
// particles included). A write lands only on a collected, live particle, never before or past a
// list; a read copies at most what was collected.
// Input: byte 0 the live particles (bits 0-5), byte 1 the categories listed for the callback (bits
// 0-3), byte 2 the entries of each list (bits 0-5), then two bytes per entry (a slot, up to 255),
// then records of a category, an offset and a count (three int32 each).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzInputReader.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kFuzzRecords = 64;

using Input = FuzzInputReader;

template <typename... T>
std::vector<uint8_t> Bytes(T... values)
{
    std::vector<uint8_t> bytes;
    (..., bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&values),
                       reinterpret_cast<const uint8_t*>(&values) + sizeof(values)));
    return bytes;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    // Four live particles, inside and exit listed, three entries each (one past the live ones);
    // then writes at the end, before the start, with huge counts, and reads of every category.
    std::vector<uint8_t> seed{4, 0x9, 3};
    for (uint16_t slot : {uint16_t(3), uint16_t(1), uint16_t(200)})
        seed.insert(seed.end(), {uint8_t(slot & 0xFF), uint8_t(slot >> 8)});
    const std::vector<std::vector<uint8_t>> calls = {
        Bytes(0, 0, 3),  Bytes(0, 1, 3),          Bytes(0, -1, 1),       Bytes(0, INT32_MIN, 2),
        Bytes(3, 2, 64), Bytes(1, 0, 1),          Bytes(7, 0, 1),        Bytes(-1, 0, 5),
        Bytes(0, 0, -1), Bytes(0, INT32_MAX, 64), Bytes(2, 0, INT32_MAX)};
    for (const std::vector<uint8_t>& call : calls)
        seed.insert(seed.end(), call.begin(), call.end());
    WriteSeedFile(folder, "offsets-and-counts", seed);
    WriteSeedFile(folder, "empty-lists", std::vector<uint8_t>{0, 0xF, 0, 0, 0, 0, 0, 1, 0, 0, 0});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size < 3)
        return 0;
    GameObject* owner = CreateGameObject("Fuzzed", true, 0, "Transform", nullptr);
    auto* system = static_cast<ParticleSystem*>(AddComponentByName(*owner, "ParticleSystem", nullptr));
    if (system != nullptr)
    {
        system->EmitCount(data[0] & 63);
        ParticleSystemParticles& particles = system->GetParticleBuffer();
        const size_t live = particles.array_size();
        TriggerModule& trigger = system->GetTriggerModule();
        int32_t* actions[4] = {&trigger.inside, &trigger.outside, &trigger.enter, &trigger.exit};
        for (int kind = 0; kind < 4; ++kind)
            *actions[kind] = (data[1] >> kind) & 1 ? kTriggerCallback : kTriggerIgnore;
        Input input{data + 3, data + size};
        for (int kind = 0; kind < 4; ++kind)
        {
            particles.triggerParticleIndices[kind].clear();
            for (int i = 0; i < (data[2] & 63); ++i)
                particles.triggerParticleIndices[kind].push_back(input.Next<uint16_t>() & 0xFF);
        }
        std::vector<ParticleSystemParticle> records(kFuzzRecords);
        for (ParticleSystemParticle& r : records)
        {
            r = ParticleSystemParticle{};
            r.startLifetime = 1.0f;
            r.remainingLifetime = 0.5f;
        }
        while (input.at < input.end)
        {
            const int32_t kind = input.Next<int32_t>();
            const int32_t offset = input.Next<int32_t>();
            // The bindings never pass more than the script's list holds.
            const int32_t count = std::min(input.Next<int32_t>(), kFuzzRecords);
            const int32_t read = system->GetTriggerParticles(kind, records.data(), std::max(count, 0));
            if (read < 0 || read > std::max(count, 0) || read > system->GetTriggerParticleCount(kind))
                __builtin_trap();
            system->SetTriggerParticles(kind, records.data(), offset, count);
            if (particles.array_size() != live)
                __builtin_trap();
        }
    }
    DestroyObjectChecked(owner, false);
    return 0;
}
