// The receiver of the legacy animation's clip event in the player-path test: it logs the event
// and the state that fired it.
using NimboEngine;

public class Bobber : MonoBehaviour
{
    void OnBob(AnimationEvent e)
    {
        Debug.Log("event");
        Debug.Log("fired by " + (e.animationState != null ? e.animationState.name : "no state") + " legacy " +
                  e.isFiredByLegacy + " same " + (e.animationState == GetComponent<Animation>()["bob"]));
    }
}
