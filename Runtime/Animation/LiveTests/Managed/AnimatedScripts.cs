// A script whose fields curves animate: floats and bools bind, references bind when their class
// is a native engine class other than MonoBehaviour and the engine's base object.
using NimboEngine;

public class Animated : MonoBehaviour
{
    public float speed;
    public bool flag;
    public int count;
    public Transform target;
    public MonoBehaviour other;
    public Object anything;
}

// State machine behaviours that count the messages a controller playable sends them.
public class CountingState : StateMachineBehaviour
{
    public int enters;
    public int exits;
    public int machineEnters;
    public int layer = -1;
    public int layerBits;
    public int machinePath;
    public int updates;
    public int animatorID; // of the Animator the last enter named, 0 for none

    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        enters++;
        layer = layerIndex;
        layerBits |= 1 << layerIndex;
        animatorID = animator != null ? animator.GetInstanceID() : 0;
    }
    public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        exits++;
        throw new System.InvalidOperationException("exit refused");
    }
    public override void OnStateMachineEnter(Animator animator, int stateMachinePathHash) { machineEnters++; machinePath = stateMachinePathHash; }
    // The longer form also receives the playable that sends the message.
    void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                       NimboEngine.Experimental.Director.AnimatorControllerPlayable controller)
    {
        updates++;
    }
}

[SharedBetweenAnimators]
public class SharedState : StateMachineBehaviour
{
    public int enters;

    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { enters++; }
}

// A behaviour whose "OnStateEnter" takes a float where the layer index goes: never called; its
// parameterless "OnStateUpdate" is.
public class MistypedState : StateMachineBehaviour
{
    public int enters;
    public int updates;

    void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, float layerIndex) { enters++; }
    void OnStateUpdate() { updates++; }
}

// A behaviour whose "OnStateEnter" and "OnStateMove" take nothing.
public class PlainState : StateMachineBehaviour
{
    public int enters;
    public int moves;

    void OnStateEnter() { enters++; }
    void OnStateMove() { moves++; }
}

// Receives the animation events of the Animator beside it.
public class EventListener : MonoBehaviour
{
    public int calls;
    public float argument;

    void OnHalf(float value) { calls++; argument = value; }
}
