#pragma once
// The base of everything that plays a playable graph on a game object: it owns at most one
// player graph at a time, starts and stops it, sets and reads its time, and names the stages
// whose callbacks it wants. Derived players (the animator) override the stage callbacks, the
// topology-change handler, the time update mode and the stage choice. Registered class
// "DirectorPlayer" (persistent id 320), abstract: only derived classes are made.
#include "Runtime/Director/DirectorClassIDs.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Objects/Behaviour.h"

inline constexpr int32_t kDirectorPlayerClassID = DirectorClassPersistentID("DirectorPlayer");

class DirectorPlayer : public Behaviour
{
public:
    DirectorPlayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    // Behaviour's part ("m_Enabled"), then an alignment to 4 bytes; no field of its own.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    static TypeRecord s_TypeRecord;

    virtual void GetStageCallbacks(std::vector<DirectorStageCallbackRequest>& callbacks);
    virtual void OnGraphTopologyChanged(const FrameData&, Playable*, int) {}
    virtual void SetTimeUpdateMode(int32_t) {}
    virtual int32_t GetTimeUpdateMode() const { return kDirectorUpdateScaledTime; }
    virtual void SetTime(double seconds);
    virtual double GetTime() const;
    virtual void Play(PlayableHandleNode* node, int32_t version, ScriptingObjectPtr managedObject);
    virtual void Stop();
    virtual void ApplyGraphStage();

    // Leaves the director, then releases the graph.
    void CleanupOnMainThread() override;

    PlayerGraph* GetGraph() const { return m_Graph; }

    // The base class's stage callback: the process walk of every entry, in order.
    static void ProcessPlayerGraphs(std::vector<DirectorStageEntry>* entries);

private:
    PlayerGraph* m_Graph = nullptr;
};
