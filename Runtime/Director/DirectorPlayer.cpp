/*
 * Gives a player one graph at a time and carries its calls over to that graph. Play replaces the
 * current graph with a new one, sets it up, binds the root and registers it with the director,
 * whose stage callback later comes back to ProcessPlayerGraphs with the entries to process. Stop
 * ends the player's hold on the graph, after which time calls have no effect and read 0.
 */
#include "Runtime/Director/DirectorPlayer.h"

#include "Runtime/Director/DirectorClassRegistration.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectTransfer.h"

TypeRecord DirectorPlayer::s_TypeRecord{};

template <typename TransferFunction>
void DirectorPlayer::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Align();
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(DirectorPlayer, "DirectorPlayer")

void RegisterDirectorClasses()
{
// The included list is expanded with this macro, one registration per class, so a new class is
// added in the list and not here.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                               \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Director/DirectorClasses.inc"
#undef ENGINE_CLASS
}

void DirectorPlayer::GetStageCallbacks(std::vector<DirectorStageCallbackRequest>& callbacks)
{
    callbacks.push_back({&DirectorPlayer::ProcessPlayerGraphs, 2});
}

void DirectorPlayer::SetTime(double seconds)
{
    if (m_Graph != nullptr)
        m_Graph->SetTime(seconds);
}

double DirectorPlayer::GetTime() const
{
    return m_Graph != nullptr ? m_Graph->GetTime() : 0.0;
}

void DirectorPlayer::Play(PlayableHandleNode* node, int32_t, ScriptingObjectPtr managedObject)
{
    // The old graph is released first, otherwise its pointer would be overwritten below and it
    // could never be released.
    Stop();
    m_Graph = new PlayerGraph;
    // Mode and stage are settled before Register, so the director meets a graph that is already
    // set up.
    m_Graph->SetTimeUpdateMode(GetTimeUpdateMode());
    ApplyGraphStage();
    // The scripting call checked the handle; the node's playable may still be gone.
    m_Graph->Bind(node != nullptr ? node->playable : nullptr, this, -1, managedObject);
    m_Graph->Register();
}

void DirectorPlayer::Stop()
{
    if (m_Graph == nullptr)
        return;
    m_Graph->Release();
    // Cleared so that a second Stop, or the one at the start of Play, doesn't release the graph
    // twice.
    m_Graph = nullptr;
}

void DirectorPlayer::ApplyGraphStage()
{
    if (m_Graph != nullptr)
        m_Graph->SetStage(2);
}

void DirectorPlayer::CleanupOnMainThread()
{
    GetDirectorManager().UnregisterPlayer(this);
    Stop();
}

void DirectorPlayer::ProcessPlayerGraphs(std::vector<DirectorStageEntry>* entries)
{
    for (const DirectorStageEntry& entry : *entries)
        ProcessPlayableGraph(entry.graph->GetFrameData(), entry.root, entry.outputIndex, entry.player);
}
