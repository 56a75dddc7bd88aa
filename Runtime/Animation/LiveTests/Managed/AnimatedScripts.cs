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
    public int machinePath;
    public int updates;

    void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { enters++; layer = layerIndex; }
    void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        exits++;
        throw new System.InvalidOperationException("exit refused");
    }
    void OnStateMachineEnter(Animator animator, int stateMachinePathHash) { machineEnters++; machinePath = stateMachinePathHash; }
    // The longer form also receives the playable that sends the message.
    void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                       NimboEngine.Experimental.Director.Playable controller)
    {
        updates++;
    }
}

[SharedBetweenAnimators]
public class SharedState : StateMachineBehaviour
{
    public int enters;

    void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { enters++; }
}
