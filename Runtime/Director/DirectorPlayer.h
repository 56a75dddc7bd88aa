#pragma once
// The base of everything that plays a playable graph on a game object: it owns at most one
// player graph at a time, starts and stops it, sets and reads its time, and names the stages
// whose callbacks it wants. Derived players (the animator) override the stage callbacks, the
// topology-change handler, the time update mode and the stage choice.
#include "Runtime/Director/DirectorManager.h"

class DirectorPlayer
{
public:
    DirectorPlayer() = default;
    DirectorPlayer(const DirectorPlayer&) = delete;
    DirectorPlayer& operator=(const DirectorPlayer&) = delete;
    virtual ~DirectorPlayer();

    virtual void GetStageCallbacks(std::vector<DirectorStageCallbackRequest>& callbacks);
    virtual void OnGraphTopologyChanged(const FrameData&, Playable*, int) {}
    virtual void SetTimeUpdateMode(int32_t) {}
    virtual int32_t GetTimeUpdateMode() const { return kDirectorUpdateScaledTime; }
    virtual void SetTime(double seconds);
    virtual double GetTime() const;
    virtual void Play(PlayableHandleNode* node, int32_t version, ScriptingObjectPtr managedObject);
    virtual void Stop();
    virtual void ApplyGraphStage();

    // The component's clean-up on the main thread.
    void CleanupOnMainThread();

    PlayerGraph* GetGraph() const { return m_Graph; }

    // The base class's stage callback: the process walk of every entry, in order.
    static void ProcessPlayerGraphs(std::vector<DirectorStageEntry>* entries);

private:
    PlayerGraph* m_Graph = nullptr;
};
