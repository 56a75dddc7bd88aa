// The DSP graph: units, their connections, channel groups and their chains, and the pull of one
// block through them.
#include "Platform/AudioKit/AudioKitSound.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace audiokit
{
namespace
{
// Links input to feed output and enters the connection in both units' lists, which must agree: the
// output side is what PullUnit walks, the input side is what CarryingConnection and RemoveLocked
// search. carries names the group whose signal crosses this link, or null for a plain link between
// units. It makes no check for cycles or duplicates; DSP::addInput checks for cycles before
// calling.
ConnectionImpl* ConnectLocked(DSPImpl* output, DSPImpl* input, ChannelGroupImpl* carries)
{
    ConnectionImpl* connection = KitNew<ConnectionImpl>(FMOD_MEMORY_NORMAL);
    if (!connection)
        return nullptr;
    // The handle is registered before the connection enters either list, so a failure here can
    // free it without unlinking anything.
    if (!RegisterObject(static_cast<FMOD::DSPConnection*>(connection), ObjectKind::Connection))
    {
        KitDelete(connection, FMOD_MEMORY_NORMAL);
        return nullptr;
    }
    connection->system = output->system;
    connection->input = input;
    connection->output = output;
    connection->carries = carries;
    output->inputs.push_back(connection);
    input->outputs.push_back(connection);
    return connection;
}

// Undoes ConnectLocked. It shrinks the inputs list of one unit and the outputs list of another, so
// a caller looping over either list must not hold an iterator or a forward index across the call.
void FreeConnectionLocked(ConnectionImpl* connection)
{
    EraseValue(connection->input->outputs, connection);
    EraseValue(connection->output->inputs, connection);
    UnregisterObject(static_cast<FMOD::DSPConnection*>(connection));
    KitDelete(connection, FMOD_MEMORY_NORMAL);
}

// Whether unit is reached from start by walking inputs (start included).
bool FeedsFrom(DSPImpl* start, DSPImpl* unit)
{
    // A unit counts as feeding itself, which is how DSP::addInput refuses to connect a unit to
    // itself. The recursion ends because addInput keeps cycles out of the graph.
    if (start == unit)
        return true;
    for (ConnectionImpl* connection : start->inputs)
        if (FeedsFrom(connection->input, unit))
            return true;
    return false;
}

// Finds the link that takes the group's finished signal to its parent's head, or to the root. The
// topmost unit may have further outputs made through DSP::addInput; those have a null carries and
// are passed over. Returns null when the group is detached.
ConnectionImpl* CarryingConnection(ChannelGroupImpl* group)
{
    for (ConnectionImpl* connection : group->top->outputs)
        if (connection->carries == group)
            return connection;
    return nullptr;
}

// Cuts the group from its parent while leaving its own chain of units whole. A group that feeds
// the root directly has no parent, so then just the connection goes.
void DetachLocked(ChannelGroupImpl* group)
{
    if (ConnectionImpl* connection = CarryingConnection(group))
        FreeConnectionLocked(connection);
    if (group->parent)
        EraseValue(group->parent->children, group);
    group->parent = nullptr;
}

// Expects a group that DetachLocked has already cut loose, or a new one; otherwise it would be
// carried twice and heard twice in the sum. The connection is made first, so on failure neither
// the parent's child list nor group->parent has changed.
bool AttachLocked(ChannelGroupImpl* parent, ChannelGroupImpl* group)
{
    if (!ConnectLocked(parent->head, group->top, group))
        return false;
    parent->children.push_back(group);
    group->parent = parent;
    return true;
}

// Takes a unit out of whatever chain holds it: what fed it now feeds what it fed.
void RemoveLocked(DSPImpl* unit)
{
    // The first input is taken as the unit's neighbour in the chain, since addDSP connects the
    // unit below before a caller can add others. With a chain of head, A, B, removing A makes
    // below the head, and B's input link then comes from the head.
    DSPImpl* below = unit->inputs.empty() ? nullptr : unit->inputs.front()->input;
    KitVector<ConnectionImpl*> outputs;
    // The outputs are swapped out so that they can be handed over one by one without changing the
    // list being walked.
    outputs.swap(unit->outputs);
    for (ConnectionImpl* connection : outputs)
    {
        if (below)
        {
            // The link is re-pointed instead of rebuilt, so its mix, its user data, its carries
            // mark and the handle a caller may hold survive the removal. The receiving unit's
            // inputs list needs no change, as it holds the same connection object.
            connection->input = below;
            below->outputs.push_back(connection);
        }
        else
        {
            // Nothing feeds the unit, so its output links end with it. They have already left
            // unit->outputs through the swap, which leaves just the receiver's list to clean up.
            EraseValue(connection->output->inputs, connection);
            UnregisterObject(static_cast<FMOD::DSPConnection*>(connection));
            KitDelete(connection, FMOD_MEMORY_NORMAL);
        }
    }
    // Other inputs than the first feed the outputs directly.
    for (size_t i = 1; i < unit->inputs.size(); ++i)
        for (ConnectionImpl* connection : outputs)
            if (below)
                ConnectLocked(connection->output, unit->inputs[i]->input, nullptr);
    // Drops the unit's own input links, among them the old one from below, which still stands in
    // below->outputs beside the links just handed over.
    DisconnectAllLocked(unit, true, false);
    if (ChannelGroupImpl* group = unit->inChainOf)
    {
        // When the top unit leaves, the one beneath takes its place, but just if it belongs to
        // this group: a first input from elsewhere must not become top, so the head is used then.
        // Removing B from head, A, B gives top A; removing A leaves top at B.
        if (group->top == unit)
            group->top = below && (below->inChainOf == group || below->headOf == group) ? below : group->head;
        unit->inChainOf = nullptr;
    }
}

// The sample buffer hangs off the history object and so must be freed first. Clearing the pointer
// matters to PullUnit, which tests it before appending.
void FreeHistory(ChannelGroupImpl* group)
{
    if (group->history)
    {
        KitFree(group->history->samples, FMOD_MEMORY_DSP_BUFFER);
        KitDelete(group->history, FMOD_MEMORY_NORMAL);
        group->history = nullptr;
    }
}

// The block sums, four samples at a time (SSE2 is the x86-64 baseline).
void Scale(float* to, const float* from, float gain, unsigned count)
{
    const __m128 g = _mm_set1_ps(gain);
    unsigned i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(to + i, _mm_mul_ps(_mm_loadu_ps(from + i), g));
    for (; i < count; ++i)
        to[i] = from[i] * gain;
}

// Adds to what the target already holds, so the target must have been written in this block by
// Scale or a copy. At a gain of exactly 1 the multiplication is left out; the result is the same.
void Accumulate(float* to, const float* from, float gain, unsigned count)
{
    unsigned i = 0;
    if (gain == 1.0f)
    {
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps(to + i, _mm_add_ps(_mm_loadu_ps(to + i), _mm_loadu_ps(from + i)));
        for (; i < count; ++i)
            to[i] += from[i];
        return;
    }
    const __m128 g = _mm_set1_ps(gain);
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(to + i, _mm_add_ps(_mm_loadu_ps(to + i), _mm_mul_ps(_mm_loadu_ps(from + i), g)));
    for (; i < count; ++i)
        to[i] += from[i] * gain;
}

bool IsFinite(float value)
{
    return std::isfinite(value);
}

// Truncates to fit and terminates the text itself, because strncpy adds no terminator when the
// source fills the space. With capacity 4, "Music" becomes "Mus". A null target or a capacity of
// zero or less does nothing, which lets getParameter pass an optional buffer straight through.
void CopyText(char* to, int capacity, const char* from)
{
    if (!to || capacity <= 0)
        return;
    std::strncpy(to, from, static_cast<size_t>(capacity) - 1);
    to[capacity - 1] = '\0';
}
} // namespace

// Makes an unconnected unit with a copy of the description. The copy is shallow: paramdesc still
// points to the caller's table, which setParameter reads later, so that table must outlive the
// unit. An internal unit is not listed in system.dsps, and whoever made it must release it.
DSPImpl* CreateUnit(SystemImpl& system, const FMOD_DSP_DESCRIPTION& description, bool internal)
{
    DSPImpl* unit = KitNew<DSPImpl>(FMOD_MEMORY_NORMAL);
    if (!unit)
        return nullptr;
    if (!RegisterObject(static_cast<FMOD::DSP*>(unit), ObjectKind::DSP))
    {
        KitDelete(unit, FMOD_MEMORY_NORMAL);
        return nullptr;
    }
    unit->system = &system;
    unit->description = description;
    // The name comes from the caller and may fill its array, so the last byte is forced to a
    // terminator.
    unit->description.name[sizeof(unit->description.name) - 1] = '\0';
    unit->state.instance = unit;
    unit->userData = description.userdata;
    unit->state.speakermask = 0xFFFF;
    // One stored value per described parameter; setParameter and getParameter index this list
    // after checking against numparameters, so the two sizes must stay equal.
    for (int i = 0; i < description.numparameters; ++i)
        unit->parameters.push_back(description.paramdesc[i].defaultval);
    // std::mutex is not recursive, so code that already holds graphMutex must ask for an internal
    // unit, as CreateGroupLocked does.
    if (!internal)
    {
        std::lock_guard<std::mutex> lock(system.graphMutex);
        system.dsps.push_back(unit);
    }
    return unit;
}

// Frees links without joining the neighbours, unlike RemoveLocked. Each call to
// FreeConnectionLocked takes the last entry off the list, which is what ends the loops.
void DisconnectAllLocked(DSPImpl* unit, bool inputs, bool outputs)
{
    while (inputs && !unit->inputs.empty())
        FreeConnectionLocked(unit->inputs.back());
    while (outputs && !unit->outputs.empty())
        FreeConnectionLocked(unit->outputs.back());
}

// First half of a unit's end: takes it out of the graph under graphMutex so that the mixer can no
// longer reach it. The memory and the handle stay valid until FinishUnitRelease, which must
// follow.
void DestroyUnitLocked(DSPImpl* unit)
{
    // The channel playing this unit refers to it and must end before the unit goes.
    if (unit->playedBy)
        EndChannelOfUnitLocked(unit);
    // RemoveLocked comes before the plain disconnect so that a chain closes over the gap;
    // disconnecting first would cut everything below the unit off from the output.
    if (!unit->inputs.empty() || !unit->outputs.empty() || unit->inChainOf)
        RemoveLocked(unit);
    DisconnectAllLocked(unit, true, true);
    EraseValue(unit->system->dsps, unit);
}

// Second half of a unit's end, for a unit that is already unlinked. The order is callback, handle,
// buffer, object: the callback receives unit->state, which lies inside the object.
void FinishUnitRelease(DSPImpl* unit)
{
    // Still a live handle while its release callback runs: the callback reads its user data.
    if (unit->description.release)
        unit->description.release(&unit->state);
    UnregisterObject(static_cast<FMOD::DSP*>(unit));
    KitFree(unit->buffer, FMOD_MEMORY_DSP_BUFFER);
    KitDelete(unit, FMOD_MEMORY_NORMAL);
}

// Builds a group whose chain is just its head, the unit that sums the group's channels and its
// child groups. Without a parent it feeds the root directly and group->parent stays null. Each
// failure path gives back what was made up to then, in reverse order. name must not be null.
ChannelGroupImpl* CreateGroupLocked(SystemImpl& system, const char* name, ChannelGroupImpl* parent)
{
    ChannelGroupImpl* group = KitNew<ChannelGroupImpl>(FMOD_MEMORY_NORMAL);
    if (!group)
        return nullptr;
    // The zeroed description has no read callback, so PullUnit copies the head's sum straight to
    // its buffer.
    FMOD_DSP_DESCRIPTION headDescription = {};
    std::strcpy(headDescription.name, "ChannelGroup");
    group->head = CreateUnit(system, headDescription, true);
    if (!group->head || !RegisterObject(static_cast<FMOD::ChannelGroup*>(group), ObjectKind::ChannelGroup))
    {
        if (group->head)
            FinishUnitRelease(group->head);
        KitDelete(group, FMOD_MEMORY_NORMAL);
        return nullptr;
    }
    group->system = &system;
    std::strncpy(group->name, name, sizeof(group->name) - 1);
    // headOf makes PullUnit mix the group's channels into this unit, and makes IsInternal refuse
    // to release or remove it.
    group->head->headOf = group;
    group->top = group->head;
    bool attached = parent ? AttachLocked(parent, group) : ConnectLocked(system.root, group->top, group) != nullptr;
    if (!attached)
    {
        UnregisterObject(static_cast<FMOD::ChannelGroup*>(group));
        FinishUnitRelease(group->head);
        KitDelete(group, FMOD_MEMORY_NORMAL);
        return nullptr;
    }
    // Listed just once the group is fully linked, so the failure paths above have no entry to take
    // back.
    system.groups.push_back(group);
    return group;
}

// Empties the group before freeing it: children, then channels, then chain units, then the head.
// Children go under the master if that is asked for and a different master exists; otherwise they
// end up with no parent and no carrying connection. The group pointer is invalid on return.
void DestroyGroupLocked(ChannelGroupImpl* group, bool moveChildrenToMaster)
{
    SystemImpl& system = *group->system;
    KitVector<ChannelGroupImpl*> children;
    // DetachLocked erases the child from its parent's list, so the list is swapped out before it
    // is walked.
    children.swap(group->children);
    for (ChannelGroupImpl* child : children)
    {
        child->parent = group; // so DetachLocked finds nothing more to erase
        DetachLocked(child);
        if (moveChildrenToMaster && system.master && system.master != group)
            AttachLocked(system.master, child);
    }
    // When the master itself is destroyed there is no group to move the channels to, and null is
    // passed.
    MoveChannelsLocked(*group, system.master && system.master != group ? system.master : nullptr);
    // Units added with addDSP belong to their creator and outlive the group. They are unlinked,
    // and inChainOf is cleared so that a later RemoveLocked does not write to the freed group.
    for (DSPImpl* unit : system.dsps)
        if (unit->inChainOf == group)
        {
            DisconnectAllLocked(unit, true, true);
            unit->inChainOf = nullptr;
        }
    DetachLocked(group);
    // The head was created as internal and so is missing from system.dsps; the loop above did not
    // touch it and it is released here.
    DisconnectAllLocked(group->head, true, true);
    FinishUnitRelease(group->head);
    FreeHistory(group);
    EraseValue(system.groups, group);
    // Groups destroyed after the master test this pointer before moving children or channels
    // there.
    if (system.master == group)
        system.master = nullptr;
    UnregisterObject(static_cast<FMOD::ChannelGroup*>(group));
    KitDelete(group, FMOD_MEMORY_NORMAL);
}

// Produces one block for the unit by pulling its inputs first, then summing them and running its
// read callback. Returns the unit's own buffer, or null if it has nothing to give, which the
// caller treats as silence. The buffer stays valid until the unit is pulled in a later block.
float* PullUnit(SystemImpl& system, DSPImpl* unit)
{
    // A unit feeding several others is computed once per block; later pulls with the same stamp
    // get the stored answer. If A feeds both B and C, its read callback runs for the first of them
    // and the second reuses the buffer.
    if (unit->mixedAt == system.mixStamp)
        return unit->silentThisBlock ? nullptr : unit->buffer;
    unit->mixedAt = system.mixStamp;
    // Assumed silent until the end is reached, so each early return below gives null to later
    // pulls as well. A unit met again while its own pull is still running also answers null.
    unit->silentThisBlock = true;
    // An inactive unit returns before its inputs are pulled, so whatever feeds nothing else is not
    // computed in this block.
    if (!unit->active.load(std::memory_order_relaxed))
        return nullptr;
    const unsigned samples = system.BlockSamples();
    // Allocated at the first pull and kept until FinishUnitRelease. If the allocation fails the
    // unit is silent for this block and tries again in the next.
    if (!unit->buffer)
    {
        unit->buffer = static_cast<float*>(KitAllocate(samples * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
        if (!unit->buffer)
            return nullptr;
    }
    // system.scratch is shared by the whole graph, and a nested pull writes to it. Pulling the
    // inputs beforehand means that the calls in the summing loop below find finished buffers and
    // leave the partial sum alone.
    for (ConnectionImpl* connection : unit->inputs)
        PullUnit(system, connection->input);
    // The units channels play (playDSP) are pulled before the sum: they use the scratch block too.
    if (unit->headOf)
        for (ChannelImpl* channel : unit->headOf->channels)
            if (channel->dsp && !channel->ended.load(std::memory_order_relaxed))
                PullUnit(system, channel->dsp);
    float* in = system.scratch;
    // Tells whether scratch holds data of this block yet. The first audible source overwrites old
    // contents, so scratch need not be cleared beforehand.
    bool any = false;
    for (ConnectionImpl* connection : unit->inputs)
    {
        const float* source = PullUnit(system, connection->input);
        ChannelGroupImpl* carried = connection->carries;
        // The history gets the signal before mix and group gain are applied. It is appended even
        // for a null source, ahead of the check that skips it, so that the history does not miss a
        // silent block.
        if (carried && carried->history)
            AppendHistory(*carried->history, source, system.bufferLength, system.outputChannels);
        if (!source)
            continue;
        float gain = connection->mix.load(std::memory_order_relaxed);
        // A carrying link multiplies two factors: a mix of 0.5 and a group gain of 0.5 give 0.25.
        // Plain links have just their mix.
        if (carried)
            gain *= carried->Gain();
        // Skipping here leaves any unchanged. With gains 0, 1 and 0.5, the first source is
        // skipped, the second is copied and the third is accumulated.
        if (gain == 0.0f)
            continue;
        if (!any && gain == 1.0f)
            std::memcpy(in, source, samples * sizeof(float));
        else if (!any)
            Scale(in, source, gain, samples);
        else
            Accumulate(in, source, gain, samples);
        any = true;
    }
    // Channels are mixed after the child groups and other inputs, into the same scratch block. The
    // units they play were pulled above, for the same reason as the inputs.
    if (unit->headOf)
        MixGroupChannels(system, *unit->headOf, in, any);
    const bool reads = unit->description.read && !unit->bypass.load(std::memory_order_relaxed);
    // A unit marked readsSends takes its input from the send buffer that is not being written:
    // with sendWrite 0 it reads buffer 1, with 1 it reads buffer 0. Its ordinary inputs are used
    // just when it is bypassed.
    if (unit->readsSends && reads)
        in = system.reverbSends[1 - system.sendWrite];
    else if (!any && reads)
        in = system.silence;
    else if (!any)
        std::memset(in, 0, samples * sizeof(float));
    // Without a callback, or when bypassed, the unit passes its input through unchanged. Either
    // way the result must land in unit->buffer, because the next unit to be pulled reuses scratch.
    if (reads)
        unit->description.read(&unit->state, in, unit->buffer, system.bufferLength, system.outputChannels,
                               system.outputChannels);
    else
        std::memcpy(unit->buffer, in, samples * sizeof(float));
    // False even if the block holds nothing but zeros: the flag means that there is no buffer to
    // hand out, not that the samples are quiet.
    unit->silentThisBlock = false;
    return unit->buffer;
}
} // namespace audiokit

namespace FMOD
{
using namespace audiokit;

namespace
{
// Chooses whether WithGroup and WithUnit turn away the mixer thread. Graph changes take
// graphMutex, which is held while a block is mixed, so a read callback making such a call would
// wait for itself.
enum class Thread
{
    Any,       // a read of the object's own fields: also from a read callback
    CallerOnly // changes the graph: never from the mixer thread
};

// Common entry for the group methods. The public object is treated as a mere handle: Live must
// accept it before a field is touched, so a stale handle gives FMOD_ERR_INVALID_HANDLE, and this
// is reported ahead of a wrong thread.
template <class F>
FMOD_RESULT WithGroup(ChannelGroup* handle, Thread thread, F&& body)
{
    ChannelGroupImpl* group = Live<ChannelGroupImpl>(handle, ObjectKind::ChannelGroup);
    if (!group)
        return FMOD_ERR_INVALID_HANDLE;
    if (thread == Thread::CallerOnly && IsMixerThread())
        return FMOD_ERR_INVALID_THREAD;
    return body(*group);
}

// The same entry for units. The body runs without graphMutex; a method that changes the graph
// takes the lock itself, after its argument checks.
template <class F>
FMOD_RESULT WithUnit(DSP* handle, Thread thread, F&& body)
{
    DSPImpl* unit = Live<DSPImpl>(handle, ObjectKind::DSP);
    if (!unit)
        return FMOD_ERR_INVALID_HANDLE;
    if (thread == Thread::CallerOnly && IsMixerThread())
        return FMOD_ERR_INVALID_THREAD;
    return body(*unit);
}

// Takes no Thread argument, as the connection methods read or set fields of the connection and
// leave the graph's shape alone.
template <class F>
FMOD_RESULT WithConnection(DSPConnection* handle, F&& body)
{
    ConnectionImpl* connection = Live<ConnectionImpl>(handle, ObjectKind::Connection);
    return connection ? body(*connection) : FMOD_ERR_INVALID_HANDLE;
}

// Units the system depends on: group heads, the root and the reader of the sends. DSP::release,
// DSP::remove and ChannelGroup::addDSP refuse them.
bool IsInternal(const DSPImpl& unit)
{
    return unit.headOf || unit.isRoot || unit.readsSends;
}
} // namespace

// ---- ChannelGroup ------------------------------------------------------------------------------

FMOD_RESULT ChannelGroup::release()
{
    FMOD_RESULT result = WithGroup(this, Thread::CallerOnly, [&](ChannelGroupImpl& group) {
        // The master takes over the children and channels of released groups, so a caller may not
        // release it.
        if (group.system->master == &group)
            return FMOD_ERR_INVALID_PARAM;
        // The guard refers to the system's mutex, not to the group, so it can still unlock after
        // the group is freed. Nothing after DestroyGroupLocked may use group.
        std::lock_guard<std::mutex> lock(group.system->graphMutex);
        DestroyGroupLocked(&group, true);
        return FMOD_OK;
    });
    return Traced("ChannelGroup::release", result);
}

FMOD_RESULT ChannelGroup::getSystemObject(System** system)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) {
        return Answer(system, group.system);
    });
    return Traced("ChannelGroup::getSystemObject", result, system);
}

namespace
{
// The finite check comes first because a NaN is not less than any minimum and would slip through
// the second test. The minimum itself is accepted, and there is no upper limit. A refused value
// leaves the field as it was.
FMOD_RESULT StoreFloat(std::atomic<float>& field, float value, float minimum)
{
    if (!std::isfinite(value))
        return FMOD_ERR_INVALID_FLOAT;
    if (value < minimum)
        return FMOD_ERR_INVALID_PARAM;
    field.store(value, std::memory_order_relaxed);
    return FMOD_OK;
}

// Relaxed order is enough for these fields: each is read on its own and guards no other data.
FMOD_RESULT LoadFloat(const std::atomic<float>& field, float* value)
{
    if (!value)
        return FMOD_ERR_INVALID_PARAM;
    *value = field.load(std::memory_order_relaxed);
    return FMOD_OK;
}

FMOD_RESULT LoadBool(const std::atomic<bool>& field, bool* value)
{
    if (!value)
        return FMOD_ERR_INVALID_PARAM;
    *value = field.load(std::memory_order_relaxed);
    return FMOD_OK;
}
} // namespace

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    FMOD_RESULT result =
        WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) { return StoreFloat(group.volume, volume, 0.0f); });
    return Traced("ChannelGroup::setVolume", result, volume);
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) { return LoadFloat(group.volume, volume); });
    return Traced("ChannelGroup::getVolume", result, volume);
}

FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) {
        // StoreFloat would accept a pitch of 0, so zero is refused here. NaN and infinities go on
        // to StoreFloat and get FMOD_ERR_INVALID_FLOAT, while 0 and -1 give
        // FMOD_ERR_INVALID_PARAM.
        if (std::isfinite(pitch) && pitch <= 0.0f)
            return FMOD_ERR_INVALID_PARAM;
        return StoreFloat(group.pitch, pitch, 0.0f);
    });
    return Traced("ChannelGroup::setPitch", result, pitch);
}

FMOD_RESULT ChannelGroup::getPitch(float* pitch)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) { return LoadFloat(group.pitch, pitch); });
    return Traced("ChannelGroup::getPitch", result, pitch);
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) {
        group.mute.store(mute, std::memory_order_relaxed);
        return FMOD_OK;
    });
    return Traced("ChannelGroup::setMute", result, mute);
}

FMOD_RESULT ChannelGroup::getMute(bool* mute)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) { return LoadBool(group.mute, mute); });
    return Traced("ChannelGroup::getMute", result, mute);
}

FMOD_RESULT ChannelGroup::setPaused(bool paused)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) {
        group.paused.store(paused, std::memory_order_relaxed);
        return FMOD_OK;
    });
    return Traced("ChannelGroup::setPaused", result, paused);
}

FMOD_RESULT ChannelGroup::getPaused(bool* paused)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) { return LoadBool(group.paused, paused); });
    return Traced("ChannelGroup::getPaused", result, paused);
}

FMOD_RESULT ChannelGroup::setAudibilityFactor(float factor)
{
    FMOD_RESULT result =
        WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) { return StoreFloat(group.audibility, factor, 0.0f); });
    return Traced("ChannelGroup::setAudibilityFactor", result, factor);
}

FMOD_RESULT ChannelGroup::getAudibilityFactor(float* factor)
{
    FMOD_RESULT result =
        WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) { return LoadFloat(group.audibility, factor); });
    return Traced("ChannelGroup::getAudibilityFactor", result, factor);
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* child)
{
    FMOD_RESULT result = WithGroup(this, Thread::CallerOnly, [&](ChannelGroupImpl& group) {
        ChannelGroupImpl* added = Live<ChannelGroupImpl>(child, ObjectKind::ChannelGroup);
        // The master feeds the root and cannot become a child. Groups of different systems cannot
        // be joined, since each system mixes under its own lock.
        if (!added || added->system != group.system || added == group.system->master)
            return FMOD_ERR_INVALID_PARAM;
        // A group under itself, or under one of its own children, would make a cycle.
        for (ChannelGroupImpl* walk = &group; walk; walk = walk->parent)
            if (walk == added)
                return FMOD_ERR_INVALID_PARAM;
        std::lock_guard<std::mutex> lock(group.system->graphMutex);
        // A group has one parent at a time. Leaving the old one first also covers adding a child
        // again to the group it is already in.
        DetachLocked(added);
        return AttachLocked(&group, added) ? FMOD_OK : FMOD_ERR_MEMORY;
    });
    return Traced("ChannelGroup::addGroup", result, child);
}

FMOD_RESULT ChannelGroup::getNumGroups(int* numgroups)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) {
        return Answer(numgroups, static_cast<int>(group.children.size()));
    });
    return Traced("ChannelGroup::getNumGroups", result, numgroups);
}

FMOD_RESULT ChannelGroup::getGroup(int index, ChannelGroup** child)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) {
        if (!child || index < 0 || index >= static_cast<int>(group.children.size()))
            return FMOD_ERR_INVALID_PARAM;
        *child = group.children[static_cast<size_t>(index)];
        return FMOD_OK;
    });
    return Traced("ChannelGroup::getGroup", result, index, child);
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** parent)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) {
        return Answer(parent, group.parent);
    });
    return Traced("ChannelGroup::getParentGroup", result, parent);
}

FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) {
        // Answers with the top of the chain, not with group.head: the unit added last, or the head
        // while nothing has been added. This is the point where the group's finished signal can be
        // read.
        return Answer(dsp, group.top);
    });
    return Traced("ChannelGroup::getDSPHead", result, dsp);
}

// Puts the unit on top of the chain, so it processes the group's signal last. Adding A and then B
// gives head, A, B, with B feeding the parent. The connection handed back is the one from the
// previous top into the new unit.
FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    FMOD_RESULT result = WithGroup(this, Thread::CallerOnly, [&](ChannelGroupImpl& group) {
        DSPImpl* unit = Live<DSPImpl>(dsp, ObjectKind::DSP);
        if (connection)
            *connection = nullptr;
        if (!unit || unit->system != group.system || IsInternal(*unit))
            return FMOD_ERR_INVALID_PARAM;
        std::lock_guard<std::mutex> lock(group.system->graphMutex);
        // A unit that sits somewhere else leaves it first.
        if (!unit->inputs.empty() || !unit->outputs.empty() || unit->inChainOf)
            RemoveLocked(unit);
        DisconnectAllLocked(unit, true, true);
        // Read after RemoveLocked, which changes group.top if the unit was the top of this same
        // group.
        DSPImpl* below = group.top;
        // Must be looked up while group.top is still the old top, since the search goes through
        // the outputs of that unit.
        ConnectionImpl* carrying = CarryingConnection(&group);
        ConnectionImpl* made = ConnectLocked(unit, below, nullptr);
        if (!made)
            return FMOD_ERR_MEMORY;
        if (carrying)
        {
            // The link to the parent moves from the old top to the new one. Re-pointing it keeps
            // its mix and its place among the parent's inputs. A detached group has no such link,
            // and then just the chain grows.
            EraseValue(below->outputs, carrying);
            carrying->input = unit;
            unit->outputs.push_back(carrying);
        }
        unit->inChainOf = &group;
        group.top = unit;
        if (connection)
            *connection = made;
        return FMOD_OK;
    });
    return Traced("ChannelGroup::addDSP", result, dsp, connection);
}

FMOD_RESULT ChannelGroup::getName(char* name, int namelen)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) {
        if (!name || namelen <= 0)
            return FMOD_ERR_INVALID_PARAM;
        CopyText(name, namelen, group.name);
        return FMOD_OK;
    });
    return Traced("ChannelGroup::getName", result, name, namelen);
}

FMOD_RESULT ChannelGroup::getNumChannels(int* numchannels)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) {
        if (!numchannels)
            return FMOD_ERR_INVALID_PARAM;
        *numchannels = 0;
        // Ended channels can still be in the list, so they are left out here; the negated flag
        // adds 1 for a live channel and 0 for an ended one.
        for (const ChannelImpl* channel : group.channels)
            *numchannels += !channel->ended.load();
        return FMOD_OK;
    });
    return Traced("ChannelGroup::getNumChannels", result, numchannels);
}

FMOD_RESULT ChannelGroup::getChannel(int index, Channel** channel)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) {
        if (!channel)
            return FMOD_ERR_INVALID_PARAM;
        *channel = nullptr;
        int live = 0;
        // index counts live channels, matching getNumChannels. With an ended channel followed by
        // two live ones, index 1 gives the third entry, because live is not advanced for the ended
        // one. A negative index matches nothing and ends in FMOD_ERR_INVALID_PARAM.
        for (ChannelImpl* playing : group.channels)
            if (!playing->ended.load() && live++ == index)
            {
                *channel = playing;
                return FMOD_OK;
            }
        return FMOD_ERR_INVALID_PARAM;
    });
    return Traced("ChannelGroup::getChannel", result, index, channel);
}

FMOD_RESULT ChannelGroup::setUserData(void* userdata)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) {
        group.userData = userdata;
        return FMOD_OK;
    });
    return Traced("ChannelGroup::setUserData", result, userdata);
}

FMOD_RESULT ChannelGroup::getUserData(void** userdata)
{
    FMOD_RESULT result = WithGroup(this, Thread::Any, [&](ChannelGroupImpl& group) {
        return Answer(userdata, group.userData);
    });
    return Traced("ChannelGroup::getUserData", result, userdata);
}

// ---- DSP ---------------------------------------------------------------------------------------

FMOD_RESULT DSP::release()
{
    FMOD_RESULT result = WithUnit(this, Thread::CallerOnly, [&](DSPImpl& unit) {
        if (IsInternal(unit))
            return FMOD_ERR_INVALID_PARAM;
        {
            // Taking the graph lock waits for the block being mixed: the mixer is then in no callback.
            std::lock_guard<std::mutex> lock(unit.system->graphMutex);
            DestroyUnitLocked(&unit);
        }
        // Runs after the lock is given up: the release callback is the caller's code, and an API
        // call in it that takes graphMutex would otherwise block on its own thread. The unit is
        // already out of the graph, so the mixer cannot meet it here.
        FinishUnitRelease(&unit);
        return FMOD_OK;
    });
    return Traced("DSP::release", result);
}

FMOD_RESULT DSP::getSystemObject(System** system)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) {
        return Answer(system, unit.system);
    });
    return Traced("DSP::getSystemObject", result, system);
}

FMOD_RESULT DSP::addInput(DSP* target, DSPConnection** connection)
{
    FMOD_RESULT result = WithUnit(this, Thread::CallerOnly, [&](DSPImpl& unit) {
        DSPImpl* input = Live<DSPImpl>(target, ObjectKind::DSP);
        if (connection)
            *connection = nullptr;
        // The root is where the pull starts, so it may receive inputs but never be one.
        if (!input || input->system != unit.system || input->isRoot)
            return FMOD_ERR_INVALID_PARAM;
        // The new link would close a loop if this unit already feeds the target. With B feeding A,
        // calling addInput(A) on B walks from A, finds B and is refused.
        if (FeedsFrom(input, &unit))
            return FMOD_ERR_DSP_CONNECTION;
        std::lock_guard<std::mutex> lock(unit.system->graphMutex);
        // Appended behind the existing inputs. Adding the same target twice makes two links, each
        // with its own mix, and both count in the sum.
        ConnectionImpl* made = ConnectLocked(&unit, input, nullptr);
        if (!made)
            return FMOD_ERR_MEMORY;
        if (connection)
            *connection = made;
        return FMOD_OK;
    });
    return Traced("DSP::addInput", result, target, connection);
}

// Cuts the links between two units in both directions, including repeated ones. The neighbours are
// not joined up.
FMOD_RESULT DSP::disconnectFrom(DSP* target)
{
    FMOD_RESULT result = WithUnit(this, Thread::CallerOnly, [&](DSPImpl& unit) {
        DSPImpl* other = Live<DSPImpl>(target, ObjectKind::DSP);
        if (!other)
            return FMOD_ERR_INVALID_PARAM;
        std::lock_guard<std::mutex> lock(unit.system->graphMutex);
        bool found = false;
        // Walks down from the end because FreeConnectionLocked shrinks the list; going up would
        // step over the entry that moves into the freed place.
        for (size_t i = unit.inputs.size(); i-- > 0;)
            if (unit.inputs[i]->input == other)
            {
                FreeConnectionLocked(unit.inputs[i]);
                found = true;
            }
        for (size_t i = unit.outputs.size(); i-- > 0;)
            if (unit.outputs[i]->output == other)
            {
                FreeConnectionLocked(unit.outputs[i]);
                found = true;
            }
        return found ? FMOD_OK : FMOD_ERR_DSP_NOTFOUND;
    });
    return Traced("DSP::disconnectFrom", result, target);
}

// Leaves a gap where the unit was, whereas DSP::remove lets its inputs feed its outputs. Internal
// units are accepted here.
FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    FMOD_RESULT result = WithUnit(this, Thread::CallerOnly, [&](DSPImpl& unit) {
        std::lock_guard<std::mutex> lock(unit.system->graphMutex);
        DisconnectAllLocked(&unit, inputs, outputs);
        return FMOD_OK;
    });
    return Traced("DSP::disconnectAll", result, inputs, outputs);
}

FMOD_RESULT DSP::remove()
{
    FMOD_RESULT result = WithUnit(this, Thread::CallerOnly, [&](DSPImpl& unit) {
        if (IsInternal(unit))
            return FMOD_ERR_INVALID_PARAM;
        std::lock_guard<std::mutex> lock(unit.system->graphMutex);
        RemoveLocked(&unit);
        return FMOD_OK;
    });
    return Traced("DSP::remove", result);
}

FMOD_RESULT DSP::getNumInputs(int* numinputs)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) {
        return Answer(numinputs, static_cast<int>(unit.inputs.size()));
    });
    return Traced("DSP::getNumInputs", result, numinputs);
}

FMOD_RESULT DSP::getNumOutputs(int* numoutputs)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) {
        return Answer(numoutputs, static_cast<int>(unit.outputs.size()));
    });
    return Traced("DSP::getNumOutputs", result, numoutputs);
}

FMOD_RESULT DSP::getInput(int index, DSP** input, DSPConnection** inputconnection)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) {
        // Both answers are optional and are cleared before the range check, so a caller never
        // keeps a stale pointer after a failure.
        if (input)
            *input = nullptr;
        if (inputconnection)
            *inputconnection = nullptr;
        if (index < 0 || index >= static_cast<int>(unit.inputs.size()))
            return FMOD_ERR_INVALID_PARAM;
        ConnectionImpl* connection = unit.inputs[static_cast<size_t>(index)];
        if (input)
            *input = connection->input;
        if (inputconnection)
            *inputconnection = connection;
        return FMOD_OK;
    });
    return Traced("DSP::getInput", result, index, input, inputconnection);
}

FMOD_RESULT DSP::getOutput(int index, DSP** output, DSPConnection** outputconnection)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) {
        // Mirrors getInput for the receiving side; a bad index likewise leaves null in the
        // pointers given.
        if (output)
            *output = nullptr;
        if (outputconnection)
            *outputconnection = nullptr;
        if (index < 0 || index >= static_cast<int>(unit.outputs.size()))
            return FMOD_ERR_INVALID_PARAM;
        ConnectionImpl* connection = unit.outputs[static_cast<size_t>(index)];
        if (output)
            *output = connection->output;
        if (outputconnection)
            *outputconnection = connection;
        return FMOD_OK;
    });
    return Traced("DSP::getOutput", result, index, output, outputconnection);
}

// An inactive unit yields nothing and its inputs are not pulled through it, so a chain falls
// silent from there on. A bypassed unit still pulls its inputs and passes them along unprocessed.
FMOD_RESULT DSP::setActive(bool active)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) {
        unit.active.store(active, std::memory_order_relaxed);
        return FMOD_OK;
    });
    return Traced("DSP::setActive", result, active);
}

FMOD_RESULT DSP::getActive(bool* active)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) { return LoadBool(unit.active, active); });
    return Traced("DSP::getActive", result, active);
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) {
        unit.bypass.store(bypass, std::memory_order_relaxed);
        return FMOD_OK;
    });
    return Traced("DSP::setBypass", result, bypass);
}

FMOD_RESULT DSP::getBypass(bool* bypass)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) { return LoadBool(unit.bypass, bypass); });
    return Traced("DSP::getBypass", result, bypass);
}

FMOD_RESULT DSP::reset()
{
    FMOD_RESULT result = WithUnit(this, Thread::CallerOnly, [&](DSPImpl& unit) {
        if (!unit.description.reset)
            return FMOD_OK;
        // Holding the lock keeps the reset callback from running in the middle of a block. A unit
        // without that callback has nothing to reset and reports success.
        std::lock_guard<std::mutex> lock(unit.system->graphMutex);
        return unit.description.reset(&unit.state);
    });
    return Traced("DSP::reset", result);
}

FMOD_RESULT DSP::setParameter(int index, float value)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) {
        if (index < 0 || index >= unit.description.numparameters)
            return FMOD_ERR_INVALID_PARAM;
        // Must precede the range test, as a NaN fails both comparisons and would pass as in range.
        // Both limits are themselves allowed.
        if (!IsFinite(value))
            return FMOD_ERR_INVALID_FLOAT;
        const FMOD_DSP_PARAMETERDESC& parameter = unit.description.paramdesc[index];
        if (value < parameter.min || value > parameter.max)
            return FMOD_ERR_INVALID_PARAM;
        // The value is stored before the callback is asked, so units without a callback can still
        // report it in getParameter. The callback's own result is what the caller gets.
        unit.parameters[static_cast<size_t>(index)] = value;
        return unit.description.setparameter ? unit.description.setparameter(&unit.state, index, value) : FMOD_OK;
    });
    return Traced("DSP::setParameter", result, index, value);
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) {
        if (index < 0 || index >= unit.description.numparameters)
            return FMOD_ERR_INVALID_PARAM;
        // The stored value is the starting answer, which the unit's callback may replace with its
        // own.
        float answer = unit.parameters[static_cast<size_t>(index)];
        char text[32] = {};
        if (unit.description.getparameter)
        {
            // A failing callback returns before the caller's value and text are written, so they
            // stay untouched.
            FMOD_RESULT asked = unit.description.getparameter(&unit.state, index, &answer, text);
            if (asked != FMOD_OK)
                return asked;
            text[sizeof(text) - 1] = '\0';
        }
        else
            std::snprintf(text, sizeof(text), "%g", static_cast<double>(answer));
        // Number and text are each optional. The text is cut to the caller's length: "0.25" with a
        // length of 3 arrives as "0.".
        if (value)
            *value = answer;
        CopyText(valuestr, valuestrlen, text);
        return FMOD_OK;
    });
    return Traced("DSP::getParameter", result, index, value, valuestr, valuestrlen);
}

FMOD_RESULT DSP::getNumParameters(int* numparams)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) {
        return Answer(numparams, unit.description.numparameters);
    });
    return Traced("DSP::getNumParameters", result, numparams);
}

FMOD_RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) {
        // Copies the whole array, not just the text, so the caller's buffer must be at least as
        // large as description.name. CreateUnit has made sure of the terminator. Each pointer may
        // be null on its own.
        if (name)
            std::memcpy(name, unit.description.name, sizeof(unit.description.name));
        if (version)
            *version = unit.description.version;
        if (channels)
            *channels = unit.description.channels;
        if (configwidth)
            *configwidth = unit.description.configwidth;
        if (configheight)
            *configheight = unit.description.configheight;
        return FMOD_OK;
    });
    return Traced("DSP::getInfo", result, name, version, channels, configwidth, configheight);
}

FMOD_RESULT DSP::setUserData(void* userdata)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) {
        unit.userData = userdata;
        return FMOD_OK;
    });
    return Traced("DSP::setUserData", result, userdata);
}

FMOD_RESULT DSP::getUserData(void** userdata)
{
    FMOD_RESULT result = WithUnit(this, Thread::Any, [&](DSPImpl& unit) {
        if (!userdata)
            return FMOD_ERR_INVALID_PARAM;
        *userdata = unit.userData; // the description's until setUserData
        return FMOD_OK;
    });
    return Traced("DSP::getUserData", result, userdata);
}

// ---- DSPConnection -----------------------------------------------------------------------------

FMOD_RESULT DSPConnection::getInput(DSP** input)
{
    FMOD_RESULT result = WithConnection(this, [&](ConnectionImpl& connection) {
        return Answer(input, connection.input);
    });
    return Traced("DSPConnection::getInput", result, input);
}

FMOD_RESULT DSPConnection::getOutput(DSP** output)
{
    FMOD_RESULT result = WithConnection(this, [&](ConnectionImpl& connection) {
        return Answer(output, connection.output);
    });
    return Traced("DSPConnection::getOutput", result, output);
}

// Negative values are refused and larger ones are not limited, so 2.0 doubles the level. PullUnit
// reads the mix once per block for each link, so a change takes hold as a step at a block
// boundary, and a mix of 0 drops the source from the sum.
FMOD_RESULT DSPConnection::setMix(float volume)
{
    FMOD_RESULT result = WithConnection(this, [&](ConnectionImpl& connection) { return StoreFloat(connection.mix, volume, 0.0f); });
    return Traced("DSPConnection::setMix", result, volume);
}

FMOD_RESULT DSPConnection::getMix(float* volume)
{
    FMOD_RESULT result = WithConnection(this, [&](ConnectionImpl& connection) { return LoadFloat(connection.mix, volume); });
    return Traced("DSPConnection::getMix", result, volume);
}

FMOD_RESULT DSPConnection::setUserData(void* userdata)
{
    FMOD_RESULT result = WithConnection(this, [&](ConnectionImpl& connection) {
        connection.userData = userdata;
        return FMOD_OK;
    });
    return Traced("DSPConnection::setUserData", result, userdata);
}

FMOD_RESULT DSPConnection::getUserData(void** userdata)
{
    FMOD_RESULT result = WithConnection(this, [&](ConnectionImpl& connection) {
        return Answer(userdata, connection.userData);
    });
    return Traced("DSPConnection::getUserData", result, userdata);
}
} // namespace FMOD
