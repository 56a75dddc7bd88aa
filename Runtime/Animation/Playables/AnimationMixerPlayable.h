#pragma once
// The playables that combine animation outputs: the mixer blends its inputs by their weights,
// the layer mixer stacks them as override or additive layers under optional masks, the
// default-values playable replays a stored set of values inside a controller's graph, and the
// offset playable marks a graph whose root motion is moved by a fixed offset.
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    const char* GetTypeName() const override { return "AnimationMixerPlayable"; }
    ScriptingClassPtr GetKindScriptClass(const AnimationScriptingClasses& classes) const override;
    void Evaluate(const AnimationEvaluationInput& input, const AnimationEvaluationState& state,
                  EvaluationOutput& output) override;
};

struct AnimationLayerMixerLayer
{
    uint8_t m_First = 0;
    uint8_t m_Additive = 0;
    const ValueArrayMask* m_ValueMask = nullptr;
    const HumanPoseMask* m_HumanMask = nullptr; // null: the evaluation state's
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    AnimationLayerMixerPlayable();
    ~AnimationLayerMixerPlayable() override;

    bool SetInputConnection(Playable* source, int port) override;
    void OnDestroy() override;
    ScriptingClassPtr GetKindScriptClass(const AnimationScriptingClasses& classes) const override;
    void BindToAnimationSet(const PlayableEvaluationConstant& constant) override;
    void ReleaseBindings() override;
    void CollectAnimationEvents(float weight, std::vector<AnimationClipEventRecord>& events) override;
    void Evaluate(const AnimationEvaluationInput& input, const AnimationEvaluationState& state,
                  EvaluationOutput& output) override;

    // The caller keeps index below the input count.
    virtual const AnimationLayerMixerLayer& GetLayer(int index) const { return m_Layers[index]; }
    virtual AnimationLayerMixerLayer& GetLayerWritable(int index) { return m_Layers[index]; }

    size_t GetLayerCount() const { return m_Layers.size(); }
    EvaluationOutput* GetLayerOutput(int index) const
    {
        return static_cast<size_t>(index) < m_LayerOutputs.size() ? m_LayerOutputs[index] : nullptr;
    }
    size_t GetLayerOutputCount() const { return m_LayerOutputs.size(); }
    void SetReuseLayerOutputs(bool reuse) { m_ReuseLayerOutputs = reuse; }

private:
    void FreeLayerOutputs();
    AnimationEvaluationState LayerState(const AnimationEvaluationState& state, int layer) const;

    dynamic_array<AnimationLayerMixerLayer> m_Layers{kMemDirector};
    dynamic_array<EvaluationOutput*> m_LayerOutputs{kMemDirector};
    uint8_t m_ReuseLayerOutputs = 1;
};

// Used only inside a controller playable's graph.
class DefaultValuesPlayable : public AnimationPlayable
{
public:
    ~DefaultValuesPlayable() override;
    void BindToAnimationSet(const PlayableEvaluationConstant& constant) override;
    void RefreshEvaluation(const AnimationEvaluationInput& input, EvaluationOutput* valueSet) override;
    void Evaluate(const AnimationEvaluationInput& input, const AnimationEvaluationState& state,
                  EvaluationOutput& output) override;
    void OnDestroy() override;

    void SetRefill(bool refill) { m_Refill = refill; }
    bool GetRefill() const { return m_Refill != 0; }
    const EvaluationOutput* GetStoredValues() const { return m_StoredValues; }

private:
    EvaluationOutput* m_StoredValues = nullptr;
    bool m_StoredRootMotion = false;
    bool m_StoredHuman = false;
    uint8_t m_Refill = 0;
};

// Evaluates its inputs, then moves and turns their motion frame by the stored offset: the frame's
// translation t becomes r applied to t plus p, its rotation q becomes r * q, with the position p
// and the rotation r as stored (not normalized).
class AnimationOffsetPlayable : public AnimationPlayable
{
public:
    const char* GetTypeName() const override { return "AnimationOffsetPlayable"; }
    bool HasRootMotionOffset() const override { return true; }
    ScriptingClassPtr GetKindScriptClass(const AnimationScriptingClasses& classes) const override;
    void Evaluate(const AnimationEvaluationInput& input, const AnimationEvaluationState& state,
                  EvaluationOutput& output) override;

    const Vector3f& GetPosition() const { return m_Position; }
    void SetPosition(const Vector3f& position) { m_Position = position; }
    // Normalized; the identity when the stored rotation is too short to normalize.
    Quaternionf GetRotation() const;
    // Stored as given.
    void SetRotation(const Quaternionf& rotation) { m_Rotation = rotation; }
    const Quaternionf& GetStoredRotation() const { return m_Rotation; }

private:
    Vector3f m_Position{0.0f, 0.0f, 0.0f};
    Quaternionf m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
};
