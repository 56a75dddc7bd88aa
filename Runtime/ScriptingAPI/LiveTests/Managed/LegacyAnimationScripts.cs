// The receiver of the legacy animation's clip event in the player-path test.
using NimboEngine;

public class Bobber : MonoBehaviour
{
    void OnBob() { Debug.Log("event"); }
}
