// Reverb zones: 3D reverbs weighed at listener 0 in System::update, driving the one internal
// "SFX Reverb" unit that the channels' reverb sends feed.
#include "Platform/AudioKit/AudioKitSound.h"

#include <algorithm>
#include <cmath>

namespace audiokit
{
namespace
{
// The properties of no reverb: what a new zone holds until setProperties.
FMOD_REVERB_PROPERTIES SilentProperties()
{
    // Fields not named below stay zero. A zone with these values still has a weight: fully inside
    // it and another zone with a Room of -1000, the blend gives a Room of -5500.
    FMOD_REVERB_PROPERTIES properties = {};
    properties.Environment = -1;
    properties.EnvDiffusion = 1.0f;
    properties.Room = -10000;
    properties.RoomHF = -10000;
    properties.DecayTime = 1.0f;
    properties.DecayHFRatio = 1.0f;
    properties.DecayLFRatio = 1.0f;
    properties.Reflections = -2602;
    properties.ReflectionsDelay = 0.007f;
    properties.Reverb = 200;
    properties.ReverbDelay = 0.011f;
    properties.ModulationTime = 0.25f;
    properties.HFReference = 5000.0f;
    properties.LFReference = 250.0f;
    properties.Flags = 0x33f;
    return properties;
}

// Checks the float fields only, as the integer ones cannot hold NaN or infinity. One such value
// would spread through the weighted sums to the blend of all zones.
bool FiniteProperties(const FMOD_REVERB_PROPERTIES& p)
{
    for (float value : {p.EnvDiffusion, p.DecayTime, p.DecayHFRatio, p.DecayLFRatio, p.ReflectionsDelay, p.ReverbDelay,
                        p.ModulationTime, p.ModulationDepth, p.HFReference, p.LFReference, p.Diffusion, p.Density})
        if (!std::isfinite(value))
            return false;
    return true;
}

// A zone's weight at a distance from its centre: whole inside the minimum, none past the maximum.
float ZoneWeight(const ReverbImpl& zone, float distance)
{
    // The second distance test matters when both distances are equal: with 10 and 10, a listener
    // at 10 is inside and gets 1, one at 11 gets 0.
    if (!zone.active || (distance >= zone.maxDistance && distance > zone.minDistance))
        return 0.0f;
    if (distance <= zone.minDistance)
        return 1.0f;
    // Reached only between the two distances, so the divisor is above zero. With 10 and 30, a
    // distance of 15 gives 15 / 20 = 0.75.
    return (zone.maxDistance - distance) / (zone.maxDistance - zone.minDistance);
}

// Builds the send buffers, the unit and its link to the root on the first call, and returns at
// once on later ones. After a failure the buffers already allocated stay in the system; the next
// call reuses them, and FreeReverbsLocked returns them.
bool EnsureSfxReverb(SystemImpl& system)
{
    if (system.sfxReverb)
        return true;
    const unsigned samples = system.BlockSamples();
    // Zeroed because sends are added into these buffers, so they must start as silence.
    for (float*& sends : system.reverbSends)
        if (!sends && (sends = static_cast<float*>(KitAllocate(samples * sizeof(float), FMOD_MEMORY_DSP_BUFFER))))
            std::memset(sends, 0, samples * sizeof(float));
    if (!system.sendScratch)
        system.sendScratch = static_cast<float*>(KitAllocate(samples * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
    if (!system.reverbSends[0] || !system.reverbSends[1] || !system.sendScratch)
        return false;
    FMOD_RESULT refused = FMOD_OK;
    DSPImpl* unit = CreateBuiltInUnit(system, FMOD_DSP_TYPE_SFXREVERB, true, &refused);
    if (!unit)
        return false;
    // Set before the unit is linked into the graph, so it is never reachable there without the
    // mark.
    unit->readsSends = true;
    // What reaches the unit is the sends alone: no dry part.
    SetBuiltInParameter(*unit, FMOD_DSP_SFXREVERB_DRYLEVEL, -10000.0f);
    {
        // Held over all the linking, so other holders of the mutex see the connection at both ends
        // or at neither.
        std::lock_guard<std::mutex> lock(system.graphMutex);
        ConnectionImpl* connection = KitNew<ConnectionImpl>(FMOD_MEMORY_NORMAL);
        if (!connection || !RegisterObject(static_cast<FMOD::DSPConnection*>(connection), ObjectKind::Connection))
        {
            // Either the connection could not be allocated or its handle was refused. In both
            // cases nothing has been linked yet, so the unit can be released directly.
            KitDelete(connection, FMOD_MEMORY_NORMAL);
            FinishUnitRelease(unit);
            return false;
        }
        connection->system = &system;
        connection->input = unit;
        connection->output = system.root;
        system.root->inputs.push_back(connection);
        unit->outputs.push_back(connection);
        // Set last, since a non-null pointer is what tells later calls that everything above is in
        // place.
        system.sfxReverb = unit;
    }
    return true;
}
} // namespace

// Adds to the target and never clears it; count is in samples, not frames.
void AccumulateBlock(float* to, const float* from, float gain, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        to[i] += from[i] * gain;
}

// Sets the unit to the average of the zones' properties, weighted by ZoneWeight. Before the first
// createReverb there is no unit and nothing to do.
void UpdateReverbZones(SystemImpl& system)
{
    if (!system.sfxReverb)
        return;
    float total = 0.0f;
    double sums[14] = {};
    for (const ReverbImpl* zone : system.reverbs)
    {
        const float dx = zone->position.x - system.listenerPosition.x;
        const float dy = zone->position.y - system.listenerPosition.y;
        const float dz = zone->position.z - system.listenerPosition.z;
        const float weight = ZoneWeight(*zone, std::sqrt(dx * dx + dy * dy + dz * dz));
        // Written as a negation so that a NaN weight is skipped too.
        if (!(weight > 0.0f))
            continue;
        total += weight;
        const FMOD_REVERB_PROPERTIES& p = zone->properties;
        // The position in this array is the unit's parameter number, so the order must follow the
        // FMOD_DSP_SFXREVERB values. Entry 0 is the dry level, which the loop at the end leaves
        // out, so it stays as EnsureSfxReverb set it.
        const float values[14] = {-10000.0f,
                                  float(p.Room),
                                  float(p.RoomHF),
                                  p.DecayTime,
                                  p.DecayHFRatio,
                                  float(p.Reflections),
                                  p.ReflectionsDelay,
                                  float(p.Reverb),
                                  p.ReverbDelay,
                                  p.Diffusion,
                                  p.Density,
                                  p.HFReference,
                                  float(p.RoomLF),
                                  p.LFReference};
        for (int i = 0; i < 14; ++i)
            sums[i] += double(weight) * values[i];
    }
    // The sends are wanted only while some zone has weight.
    system.sendsOn.store(total > 0.0f, std::memory_order_relaxed);
    if (!(total > 0.0f))
    {
        // Only the room level drops; the other parameters keep their last blend until a zone has
        // weight again.
        SetBuiltInParameter(*system.sfxReverb, FMOD_DSP_SFXREVERB_ROOM, -10000.0f);
        return;
    }
    // Overlapping zones share the blend; less than one zone's weight in all fades the room level.
    for (int i = 1; i < 14; ++i)
    {
        // With weights 1 and 0.5 and Rooms of -1000 and -4000, the sums give -3000 / 1.5 = -2000.
        float value = float(sums[i] / double(total));
        // The division above cancels the weight of a lone zone, so its fade is put back here, in
        // hundredths of a decibel: a total of 0.5 adds about -602. A total of 1 or more adds
        // nothing, so overlapping zones never get louder than their blend.
        if (i == FMOD_DSP_SFXREVERB_ROOM && total < 1.0f)
            value += 2000.0f * std::log10(total);
        SetBuiltInParameter(*system.sfxReverb, i, value);
    }
}

// Undoes both createReverb and EnsureSfxReverb and leaves the pointers null, so that a later
// createReverb builds everything again.
void FreeReverbsLocked(SystemImpl& system)
{
    for (ReverbImpl* zone : system.reverbs)
    {
        // The handle leaves the live set before its memory goes; otherwise a call on the old
        // handle would pass the liveness check and read a freed zone.
        UnregisterObject(static_cast<FMOD::Reverb*>(zone));
        KitDelete(zone, FMOD_MEMORY_NORMAL);
    }
    system.reverbs.clear();
    system.sendsOn.store(false, std::memory_order_relaxed);
    if (DSPImpl* unit = system.sfxReverb)
    {
        // Taken out of the system first, then out of the graph, and only then released, so neither
        // still points at the unit when it goes.
        system.sfxReverb = nullptr;
        DisconnectAllLocked(unit, true, true);
        FinishUnitRelease(unit);
    }
    // The unit that reads the sends is gone by now. Clearing the pointers also makes the next
    // EnsureSfxReverb allocate for the block size of that time.
    for (float*& sends : system.reverbSends)
    {
        KitFree(sends, FMOD_MEMORY_DSP_BUFFER);
        sends = nullptr;
    }
    KitFree(system.sendScratch, FMOD_MEMORY_DSP_BUFFER);
    system.sendScratch = nullptr;
}
} // namespace audiokit

namespace FMOD
{
using namespace audiokit;

namespace
{
// Runs body on the zone behind a handle. The handle's address is looked up among the live objects
// before the zone is used, so a released one gives an error. Calls from the mixer thread are
// refused.
template <class F>
FMOD_RESULT WithReverb(Reverb* handle, F&& body)
{
    ReverbImpl* zone = Live<ReverbImpl>(handle, ObjectKind::Reverb);
    if (!zone)
        return FMOD_ERR_INVALID_HANDLE;
    if (IsMixerThread())
        return FMOD_ERR_INVALID_THREAD;
    return body(*zone);
}
} // namespace

FMOD_RESULT System::createReverb(Reverb** reverb)
{
    FMOD_RESULT result = FMOD_ERR_INVALID_HANDLE;
    if (SystemImpl* system = Live<SystemImpl>(this, ObjectKind::System))
    {
        // The caller's pointer is cleared as soon as it is known to be non-null, so the later
        // failures leave null in it.
        if (!reverb)
            result = FMOD_ERR_INVALID_PARAM;
        else if (*reverb = nullptr; !system->initialized)
            result = FMOD_ERR_UNINITIALIZED;
        else if (!EnsureSfxReverb(*system))
            result = FMOD_ERR_MEMORY;
        else if (ReverbImpl* zone = KitNew<ReverbImpl>(FMOD_MEMORY_NORMAL);
                 !zone || !RegisterObject(static_cast<Reverb*>(zone), ObjectKind::Reverb))
        {
            // Covers both a failed allocation and a refused registration. The shared unit stays
            // for the next attempt.
            KitDelete(zone, FMOD_MEMORY_NORMAL);
            result = FMOD_ERR_MEMORY;
        }
        else
        {
            zone->system = system;
            zone->properties = SilentProperties();
            // The zone joins the list only once its system and properties are set, as
            // UpdateReverbZones reads whatever is listed.
            system->reverbs.push_back(zone);
            *reverb = zone;
            result = FMOD_OK;
        }
    }
    return Traced("System::createReverb", result, reverb);
}

FMOD_RESULT Reverb::release()
{
    FMOD_RESULT result = WithReverb(this, [&](ReverbImpl& zone) {
        // Out of the list first, or the next UpdateReverbZones would read a deleted zone. The
        // shared unit stays even after the last zone; with no weight left, that update turns the
        // room level down.
        EraseValue(zone.system->reverbs, &zone);
        // The live set stores addresses, so the cast must give the same Reverb pointer that
        // createReverb registered.
        UnregisterObject(static_cast<Reverb*>(&zone));
        KitDelete(&zone, FMOD_MEMORY_NORMAL);
        return FMOD_OK;
    });
    return Traced("Reverb::release", result);
}

FMOD_RESULT Reverb::set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance)
{
    FMOD_RESULT result = WithReverb(this, [&](ReverbImpl& zone) {
        // Every check comes before the first write, so a refused call leaves the zone as it was.
        // Finiteness is tested first because NaN would pass both comparisons below.
        if (!std::isfinite(mindistance) || !std::isfinite(maxdistance) ||
            (position && (!std::isfinite(position->x) || !std::isfinite(position->y) || !std::isfinite(position->z))))
            return FMOD_ERR_INVALID_FLOAT;
        if (mindistance < 0.0f || maxdistance < mindistance)
            return FMOD_ERR_INVALID_PARAM;
        // A null position keeps the old one and changes the distances alone.
        if (position)
            zone.position = *position;
        zone.minDistance = mindistance;
        zone.maxDistance = maxdistance;
        return FMOD_OK;
    });
    return Traced("Reverb::set3DAttributes", result, position, mindistance, maxdistance);
}

FMOD_RESULT Reverb::get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance)
{
    FMOD_RESULT result = WithReverb(this, [&](ReverbImpl& zone) {
        if (position)
            *position = zone.position;
        if (mindistance)
            *mindistance = zone.minDistance;
        if (maxdistance)
            *maxdistance = zone.maxDistance;
        return FMOD_OK;
    });
    return Traced("Reverb::get3DAttributes", result, position, mindistance, maxdistance);
}

FMOD_RESULT Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    FMOD_RESULT result = WithReverb(this, [&](ReverbImpl& zone) {
        if (!properties)
            return FMOD_ERR_INVALID_PARAM;
        if (!FiniteProperties(*properties))
            return FMOD_ERR_INVALID_FLOAT;
        // Values are tested for finiteness but not for range. They reach the unit at the next
        // UpdateReverbZones, not here.
        zone.properties = *properties;
        return FMOD_OK;
    });
    return Traced("Reverb::setProperties", result, properties);
}

FMOD_RESULT Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties)
{
    FMOD_RESULT result = WithReverb(this, [&](ReverbImpl& zone) { return Answer(properties, zone.properties); });
    return Traced("Reverb::getProperties", result, properties);
}

FMOD_RESULT Reverb::setActive(bool active)
{
    FMOD_RESULT result = WithReverb(this, [&](ReverbImpl& zone) {
        // An inactive zone gets weight 0 but keeps its place and properties, so it can be switched
        // back on as it was.
        zone.active = active;
        return FMOD_OK;
    });
    return Traced("Reverb::setActive", result, active);
}

FMOD_RESULT Reverb::getActive(bool* active)
{
    FMOD_RESULT result = WithReverb(this, [&](ReverbImpl& zone) { return Answer(active, zone.active); });
    return Traced("Reverb::getActive", result, active);
}

FMOD_RESULT Reverb::setUserData(void* userdata)
{
    FMOD_RESULT result = WithReverb(this, [&](ReverbImpl& zone) {
        // The pointer is stored as given, null included. Release does nothing with it, so a caller
        // that owns the data must fetch it before then.
        zone.userData = userdata;
        return FMOD_OK;
    });
    return Traced("Reverb::setUserData", result, userdata);
}

FMOD_RESULT Reverb::getUserData(void** userdata)
{
    FMOD_RESULT result = WithReverb(this, [&](ReverbImpl& zone) { return Answer(userdata, zone.userData); });
    return Traced("Reverb::getUserData", result, userdata);
}
} // namespace FMOD
