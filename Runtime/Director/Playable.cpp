/*
 * Builds, connects and walks the graph of playables, and carries calls from the native nodes to
 * their managed script instances. Each playable borrows a block of ports from the director's pool
 * and, on first request, a handle node whose version tells live handles from stale ones. Its
 * callback index selects a cached set of managed methods: above 0 is an entry, -1 means the class
 * has none, and 0 means no look-up has given a result. A frame first runs the prepare walk, then
 * the process walk; both share one depth-first traversal that multiplies weights on the way down.
 * Connections must keep the graph acyclic, because the walks and the cycle test recurse without
 * marking visited nodes.
 */
#include "Runtime/Director/Playable.h"

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"

#include <atomic>
#include <bit>
#include <cmath>

// The order must match the PlayableCallback enum, whose values index the method arrays of the
// cache entries. A name out of place would bind a callback to the wrong method.
const char* const kPlayableCallbackNames[kPlayableCallbackCount] = {"PrepareFrame", "ProcessFrame", "OnSetTime",
                                                                     "OnSetPlayState", "OnDestroy"};

// One table for the process, created on first use with null pointers. The code in this file
// therefore tests each pointer before calling through it.
PlayableScriptingServices& GetPlayableScriptingServices()
{
    static PlayableScriptingServices services;
    return services;
}

// ---- Handles

void PlayableHandle::CheckValid(const PlayableHandle& handle)
{
    // The order of the tests picks the message: version 0 is a default managed struct, a null node
    // with another version is the null handle, and a version mismatch is a playable destroyed
    // since. The raise functions do not return, so later tests may rely on the earlier ones.
    if (handle.version == 0)
        RaiseInvalidOperationException("This playable is invalid. To create a valid playable, please use the Create "
                                       "method for your playable type");
    if (handle.node == nullptr)
        RaiseNullReferenceExceptionFormat("This playable is null. Call IsValid() on playables to verify that they are "
                                          "valid before calling methods on them.");
    if (!handle.IsValid())
        RaiseInvalidOperationException("This playable is invalid. It may have been deleted.");
}

bool PlayableHandle::CheckArgumentValid(const PlayableHandle& handle, bool allowNull)
{
    if (handle.version == 0)
        RaiseArgumentException("The playable passed as an argument is invalid. To create a valid playable, please use "
                               "the appropriate Create method");
    if (handle.node == nullptr)
    {
        // Only the explicit null handle is let through here. A default struct with version 0 has
        // already raised above, even when null is allowed.
        if (allowNull)
            return true;
        RaiseArgumentNullException("The playable passed as an argument is null. Call IsValid() on playables to verify "
                                   "that they are valid before you use them.");
    }
    if (!handle.IsValid())
        RaiseInvalidOperationException("The playable passed as an argument is invalid. It may have been deleted.");
    return true;
}

// ---- Port pool

PlayablePortPool::~PlayablePortPool()
{
    // The link is the first member of a block, so the node's address is also the block's. Only
    // blocks in the free lists are reached, so playables have to give theirs back before the pool
    // goes.
    for (LockFreeStack& list : m_Free)
        while (LockFreeStackNode* node = list.Pop())
            delete reinterpret_cast<PlayablePorts*>(node);
}

// Classes 0 to 4 get room for 4, 8, 16, 32 and 64 ports. The counters are left to the callers.
PlayablePorts* PlayablePortPool::Allocate(int sizeClass)
{
    PlayablePorts* block = new PlayablePorts;
    block->sizeClass = sizeClass;
    block->inputs.reserve(size_t{4} << sizeClass);
    block->outputs.reserve(size_t{4} << sizeClass);
    return block;
}

// Pops a free block, or allocates when the list is empty, so a caller always gets one without
// waiting for Maintain.
PlayablePorts* PlayablePortPool::Take(int sizeClass)
{
    PlayablePorts* block = reinterpret_cast<PlayablePorts*>(m_Free[sizeClass].Pop());
    if (block == nullptr)
    {
        block = Allocate(sizeClass);
        m_Allocated[sizeClass].fetch_add(1);
        // Tells Maintain that a list ran dry; a Take served from the list leaves the flag alone.
        m_AllocatedSinceMaintenance.store(1);
    }
    m_InUse[sizeClass].fetch_add(1);
    // A released block still holds its old ports. Clearing them here drops those pointers but
    // keeps the vectors' capacity.
    block->inputs.clear();
    block->outputs.clear();
    return block;
}

// The caller must store the returned block and drop its old pointer and any reference into the old
// vectors, because the old block may already serve another playable.
PlayablePorts* PlayablePortPool::Grow(PlayablePorts* block)
{
    if (block->sizeClass + 1 >= kPlayablePortClassCount)
    {
        // The last class has no larger one to move to, so the block keeps its class and doubles in
        // place. It keeps that larger room when it is reused later.
        block->inputs.reserve(block->inputs.capacity() * 2);
        block->outputs.reserve(block->outputs.capacity() * 2);
        return block;
    }
    PlayablePorts* larger = Take(block->sizeClass + 1);
    // The ports are copied before the release; afterwards another thread could take the old block
    // and clear it.
    larger->inputs = block->inputs;
    larger->outputs = block->outputs;
    Release(block);
    return larger;
}

void PlayablePortPool::Release(PlayablePorts* block)
{
    m_InUse[block->sizeClass].fetch_sub(1);
    m_Free[block->sizeClass].Push(&block->link);
}

// Refills lists that ran empty, so that later Takes need not allocate. Without a fresh allocation
// since the last call it returns at once.
void PlayablePortPool::Maintain()
{
    if (m_AllocatedSinceMaintenance.load() == 0)
        return;
    for (int c = 0; c < kPlayablePortClassCount; ++c)
    {
        const int32_t allocated = m_Allocated[c].load();
        if (!m_Free[c].IsEmpty() || allocated <= 0)
            continue;
        // With the growth factor of 1 this doubles the class: 6 blocks allocated and none free
        // adds 6, for a total of 12.
        const int32_t add = static_cast<int32_t>(std::lround(allocated * m_GrowthFactor));
        for (int32_t i = 0; i < add; ++i)
            m_Free[c].Push(&Allocate(c)->link);
        m_Allocated[c].fetch_add(add);
    }
    m_AllocatedSinceMaintenance.store(0);
}

// ---- Playable

Playable::Playable(int32_t kind) : m_Kind(kind)
{
    // Every playable starts with a class 0 block and one empty output, so output port 0 exists
    // before the first connection.
    m_Ports = GetDirectorManager().GetPortPool().Take(0);
    m_Ports->outputs.push_back(nullptr);
}

Playable::Playable(ScriptingObjectPtr instance, int32_t kind) : Playable(kind)
{
    AdoptInstance(instance);
}

// When the class is null or no service can create objects, the playable stays without an instance
// and its callback index stays 0.
Playable::Playable(ScriptingClassPtr klass, int32_t kind) : Playable(kind)
{
    const PlayableScriptingServices& services = GetPlayableScriptingServices();
    if (klass != nullptr && services.objectNew != nullptr)
        AdoptInstance(services.objectNew(klass));
}

void Playable::AdoptInstance(ScriptingObjectPtr instance)
{
    if (instance == nullptr)
        return;
    m_Instance = instance;
    // The handle keeps the object alive and at a fixed address, which lets m_Instance be a raw
    // pointer. OnDestroy frees it.
    m_ManagedHandle = ScriptingGCHandleNewPinned(instance);
    const PlayableScriptingServices& services = GetPlayableScriptingServices();
    ScriptingClassPtr klass = services.classOf != nullptr ? services.classOf(instance) : nullptr;
    m_CallbackIndex = GetDirectorManager().CacheScriptCallbacks(klass);
}

Playable::~Playable()
{
    // A playable deleted without the director's release (one its owner made itself): its handles
    // go stale and the node serves a later playable, instead of pointing at freed memory.
    if (m_HandleNode != nullptr)
    {
        // The version rises before the node is handed back, so old handles no longer match by the
        // time another playable takes the node.
        ++m_HandleNode->version;
        GetDirectorManager().ReturnHandleNode(m_HandleNode);
    }
    GetDirectorManager().GetPortPool().Release(m_Ports);
}

// Index 0 and -1 both answer the null handle, as does a missing instance, so callers need only
// test the method.
ScriptingMethodHandle Playable::CallbackMethod(PlayableCallback callback) const
{
    if (m_CallbackIndex <= 0 || m_Instance == nullptr)
        return {};
    const PlayableCallbackEntry* entry = GetDirectorManager().GetCallbackEntry(m_CallbackIndex);
    return entry != nullptr ? entry->methods[callback] : ScriptingMethodHandle{};
}

// Arguments must be added before this call, since it sets the object and invokes right away.
bool Playable::InvokeCallback(ScriptingInvocation& invocation) const
{
    if (invocation.method.IsNull())
        return false;
    invocation.object = m_Instance;
    invocation.Invoke(); // a managed exception is logged by the invocation and the step goes on
    return true;
}

void Playable::PrepareFrame(const FrameData& frame, Playable*)
{
    // Index 0 also leaves here without a new look-up; ProcessFrame is the one that tries again.
    if (m_CallbackIndex <= 0)
        return; // the common case: no managed callback to prepare
    ScriptingInvocation invocation(CallbackMethod(kPlayableCallbackPrepareFrame));
    if (invocation.method.IsNull())
        return;
    // The zero fills the padding field that keeps time at offset 8, as the managed struct expects.
    ManagedFrameData data{static_cast<int32_t>(frame.frameCounter), 0, frame.time, frame.previousTime,
                          frame.timeScale};
    invocation.AddStruct(&data);
    InvokeCallback(invocation);
}

void Playable::ProcessFrame(int, const FrameData& frame, DirectorPlayer*, void*)
{
    // Index 0 with an instance means the class was not looked up when the instance was adopted,
    // for example because no services were installed yet. The look-up is repeated here until it
    // gives another value.
    if (m_CallbackIndex == 0 && m_Instance != nullptr)
    {
        const PlayableScriptingServices& services = GetPlayableScriptingServices();
        m_CallbackIndex =
            GetDirectorManager().CacheScriptCallbacks(services.classOf ? services.classOf(m_Instance) : nullptr);
    }
    if (m_CallbackIndex <= 0)
        return;
    ScriptingInvocation invocation(CallbackMethod(kPlayableCallbackProcessFrame));
    if (invocation.method.IsNull())
        return;
    ManagedFrameData data{static_cast<int32_t>(frame.frameCounter), 0, frame.time, frame.previousTime,
                          frame.timeScale};
    invocation.AddStruct(&data);
    // Arguments are added in the order of the managed parameters: the frame data, then the
    // player's object.
    invocation.AddObject(frame.playerObject);
    InvokeCallback(invocation);
}

// With an OnSetTime callback the time goes to the script and then on to the inputs. A class with
// no callbacks at all passes it straight on, and a class with other callbacks only stops it here.
void Playable::SetTime(double time)
{
    ScriptingInvocation invocation(CallbackMethod(kPlayableCallbackOnSetTime));
    if (!invocation.method.IsNull())
    {
        invocation.AddFloat(static_cast<float>(time));
        InvokeCallback(invocation);
    }
    else if (m_CallbackIndex > 0)
        return; // a class with callbacks but without this one does not pass the time on
    for (const PlayableInput& input : m_Ports->inputs)
        if (input.playable != nullptr)
            input.playable->SetTime(time);
}

void Playable::SetPlayState(int32_t state)
{
    // Stored before the callback runs, so a script that asks for the play state sees the new one.
    // Whether the state reaches the inputs follows the same rule as SetTime.
    m_PlayState = state;
    ScriptingInvocation invocation(CallbackMethod(kPlayableCallbackOnSetPlayState));
    if (!invocation.method.IsNull())
    {
        invocation.AddEnum(state);
        InvokeCallback(invocation);
    }
    else if (m_CallbackIndex > 0)
        return;
    for (const PlayableInput& input : m_Ports->inputs)
        if (input.playable != nullptr)
            input.playable->SetPlayState(state);
}

// A playable without a script instance counts as the common managed playable class, or as no class
// while the common classes are not loaded.
ScriptingClassPtr Playable::GetScriptClass() const
{
    const PlayableScriptingServices& services = GetPlayableScriptingServices();
    if (m_Instance != nullptr)
        return services.classOf != nullptr ? services.classOf(m_Instance) : nullptr;
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    return common != nullptr ? common->playable : nullptr;
}

void Playable::OnDestroy()
{
    if (m_CallbackIndex > 0)
    {
        // The callback runs while the GC handle still holds the instance. If the class lacks
        // OnDestroy the method is null and the invocation is skipped.
        ScriptingInvocation invocation(CallbackMethod(kPlayableCallbackOnDestroy));
        InvokeCallback(invocation);
    }
    ScriptingGCHandleFree(m_ManagedHandle);
    m_ManagedHandle = kScriptingGCHandleInvalid;
}

// The node is taken on the first call and kept, so repeated calls answer equal handles while the
// playable lives.
PlayableHandle Playable::GetHandle()
{
    if (m_HandleNode == nullptr)
    {
        m_HandleNode = GetDirectorManager().TakeHandleNode();
        m_HandleNode->playable = this;
    }
    return {m_HandleNode, m_HandleNode->version};
}

Playable* Playable::GetInput(int index) const
{
    // The cast turns a negative index into a very large one, so a single comparison covers both
    // ends of the range.
    return static_cast<unsigned>(index) < m_Ports->inputs.size() ? m_Ports->inputs[index].playable : nullptr;
}

Playable* Playable::GetOutput(int index) const
{
    return static_cast<unsigned>(index) < m_Ports->outputs.size() ? m_Ports->outputs[index] : nullptr;
}

void Playable::SetInputWeight(int index, float weight)
{
    // A bad index, a negative weight or NaN is ignored without a message, and the old weight
    // stays.
    if (static_cast<unsigned>(index) < m_Ports->inputs.size() && weight >= 0.0f)
        m_Ports->inputs[index].weight = weight;
}

float Playable::GetInputWeight(int index) const
{
    // SetInputWeight refuses negative values, so -1 can only mean that there is no such input.
    return static_cast<unsigned>(index) < m_Ports->inputs.size() ? m_Ports->inputs[index].weight : -1.0f;
}

// Answers the first match. Passing null finds the first empty input.
int Playable::IndexOfInput(const Playable* playable) const
{
    for (size_t i = 0; i < m_Ports->inputs.size(); ++i)
        if (m_Ports->inputs[i].playable == playable)
            return static_cast<int>(i);
    return -1;
}

void Playable::SetDestroyOnDisconnect(bool destroy)
{
    m_StateFlags = destroy ? m_StateFlags | kPlayableStateDestroyOnDisconnect
                           : m_StateFlags & ~kPlayableStateDestroyOnDisconnect;
}

namespace
{
std::atomic<uint32_t> s_PlayableContentGeneration{1};
} // namespace

uint32_t GetPlayableContentGeneration()
{
    // Relaxed order is enough for comparing the counter with a remembered value; it does not order
    // any other memory.
    return s_PlayableContentGeneration.load(std::memory_order_relaxed);
}

void BumpPlayableContentGeneration()
{
    s_PlayableContentGeneration.fetch_add(1, std::memory_order_relaxed);
}

bool Playable::SetInputConnection(Playable* source, int port)
{
    // Clearing an input does not count, since it brings nothing new into the graph.
    if (source != nullptr)
        BumpPlayableContentGeneration();
    std::vector<PlayableInput>& inputs = m_Ports->inputs;
    if (port == -1)
    {
        // Grows one step early: with room for 4, adding the fourth input (3 + 1 >= 4) already
        // moves to the next class.
        if (inputs.size() + 1 >= m_Ports->InputCapacity())
            m_Ports = GetDirectorManager().GetPortPool().Grow(m_Ports);
        // Goes through m_Ports because the local reference still names the old block, which Grow
        // may have released.
        m_Ports->inputs.push_back({1.0f, source});
        return true;
    }
    if (port >= 0 && static_cast<size_t>(port) < inputs.size())
    {
        // The slot keeps its weight, so a playable connected here takes over the weight set for
        // the port.
        inputs[port].playable = source;
        return true;
    }
    return false;
}

bool Playable::SetOutputConnection(Playable* target, int port)
{
    // Unlike inputs, -1 does not append; it means the first output.
    if (port == -1)
        port = 0;
    std::vector<Playable*>& outputs = m_Ports->outputs;
    if (port < -1 || static_cast<size_t>(port) >= outputs.size())
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    // A connected output must be cleared with a null target before it takes another. Clearing is
    // always accepted, which the undo in ConnectPlayables relies on.
    if (outputs[port] != nullptr && target != nullptr)
    {
        ErrorString(Format("Cannot connect output %d, it is already connected, the tree topology will be invalid. "
                           "Disconnect it first",
                           port));
        return false;
    }
    outputs[port] = target;
    return true;
}

namespace
{
// Whether target is from itself or lies in from's input subtree.
bool FeedsInto(const Playable* from, const Playable* target)
{
    if (from == target)
        return true;
    for (const PlayableInput& input : from->GetPorts().inputs)
        if (input.playable != nullptr && FeedsInto(input.playable, target))
            return true;
    return false;
}
} // namespace

// Links both ends or neither. A null source empties the given input, or appends an empty one when
// the port is -1; a null target does nothing and counts as success.
bool Playable::ConnectPlayables(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort)
{
    if (target == nullptr)
        return true;
    // The walks assume an acyclic graph: a connection that would close a cycle is refused.
    if (source != nullptr && FeedsInto(source, target))
    {
        ErrorString("Cannot connect the playables: the connection would make a cycle in the graph");
        return false;
    }
    if (source != nullptr && !source->SetOutputConnection(target, sourceOutputPort))
        return false;
    if (target->SetInputConnection(source, targetInputPort))
        return true;
    // The input side refused, so the output is taken back. It was empty before, or the step above
    // would have failed, so null restores it.
    if (source != nullptr)
        source->SetOutputConnection(nullptr, sourceOutputPort);
    return false;
}

// Empties the slot without removing it, so the other inputs keep their port numbers and the slot
// keeps its weight.
void Playable::Disconnect(Playable* playable, int inputPort)
{
    if (playable == nullptr)
        return;
    std::vector<PlayableInput>& inputs = playable->m_Ports->inputs;
    if (static_cast<unsigned>(inputPort) >= inputs.size())
    {
        ErrorString(Format("Attempt to disconnect invalid input (%d)", inputPort));
        return;
    }
    Playable* q = inputs[inputPort].playable;
    inputs[inputPort].playable = nullptr;
    if (q == nullptr)
        return;
    if (q->GetOutputCount() > 0)
        q->m_Ports->outputs[0] = nullptr;
    // Comes last, once the input and the output are cleared, so the destroyed playable is no
    // longer reachable through this connection.
    if ((q->m_StateFlags & kPlayableStateDestroyOnDisconnect) != 0)
        GetDirectorManager().DestroyPlayable(q);
}

// ---- Traversal

namespace
{
// The visit is a template argument so that the director's own walks call it without an
// indirection; TraversePlayables takes any visitor's function.
template <typename Visit>
void Traverse(PlayableVisitor& visitor, const Visit& visit, const FrameData& frame, Playable* playable,
              Playable* parent, int outputIndex, DirectorPlayer* player, float weight)
{
    if (playable == nullptr)
        return;
    // Only the root is visited without a parent, so the results of an earlier walk are reset
    // exactly once.
    if (parent == nullptr)
    {
        visitor.topologyHash = 0;
        visitor.graphIsScriptFree = true;
    }
    if (visitor.graphIsScriptFree && !playable->IsScriptFree())
        visitor.graphIsScriptFree = false;
    // This is the product of the weights along the path: 0.5 under 0.5 arrives as 0.25. A playable
    // at 0 is not visited, but the walk still covers it for the hash and the script test.
    if (weight > 0.0f)
        visit(frame, playable, parent, outputIndex, player);
    const std::vector<PlayableInput>& inputs = playable->GetPorts().inputs;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        Playable* q = inputs[i].playable;
        const float w = inputs[i].weight;
        // Only the first 64 inputs enter the hash; those beyond are still walked.
        if (i < 64)
        {
            const uint64_t p = reinterpret_cast<uintptr_t>(q) * 0x106689D45497FDB5ull;
            // The rotation depends on the port, input 0 by 1 bit and input 1 by 2, so swapping two
            // inputs changes the hash. An empty input adds 0, and the root itself is not mixed in.
            visitor.topologyHash ^= std::rotl(p, static_cast<int>(i + 1));
        }
        // The weight first: it spares the virtual play-state query on the common path.
        if (w > 0.0f || (q != nullptr && visitor.followPlayingInputs && q->GetPlayState() == 1))
            Traverse(visitor, visit, frame, q, playable, outputIndex, player,
                     static_cast<float>(static_cast<double>(w) * weight));
    }
}

} // namespace

void TraversePlayables(PlayableVisitor& visitor, const FrameData& frame, Playable* root, int outputIndex,
                       DirectorPlayer* player)
{
    const auto visit = [&visitor](const FrameData& f, Playable* playable, Playable* parent, int output,
                                  DirectorPlayer* p) {
        // Uses the visitor the walk is updating, so the function may read its context while the
        // hash and the script flag are still partial.
        visitor.function(visitor.context, f, playable, parent, output, p);
    };
    Traverse(visitor, visit, frame, root, nullptr, outputIndex, player, 1.0f);
}

uint64_t PreparePlayableGraph(const FrameData& frame, Playable* root, bool* scriptFree)
{
    PlayableVisitor visitor;
    // An input at weight 0 that is playing is still walked, so it counts for the hash and the
    // script flag, though its PrepareFrame is not called.
    visitor.followPlayingInputs = true;
    const auto visit = [](const FrameData& f, Playable* playable, Playable* parent, int, DirectorPlayer*) {
        playable->PrepareFrame(f, parent);
    };
    Traverse(visitor, visit, frame, root, nullptr, 0, nullptr, 1.0f);
    // The flag covers only the playables this walk reached; a script under a stopped input of
    // weight 0 does not clear it.
    if (scriptFree != nullptr)
        *scriptFree = visitor.graphIsScriptFree;
    return visitor.topologyHash;
}

void ProcessPlayableGraph(const FrameData& frame, Playable* root, int outputIndex, DirectorPlayer* player)
{
    // Playing inputs are not followed here, so a whole subtree behind a weight of 0 is skipped.
    // The hash this walk computes is dropped.
    PlayableVisitor visitor;
    const auto visit = [](const FrameData& f, Playable* playable, Playable*, int output, DirectorPlayer* p) {
        playable->ProcessFrame(output, f, p, nullptr);
    };
    Traverse(visitor, visit, frame, root, nullptr, outputIndex, player, 1.0f);
}
