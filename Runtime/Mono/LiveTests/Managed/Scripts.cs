// The game's scripts, as a game assembly compiled against the engine assembly.
using NimboEngine;

public class Mover : MonoBehaviour
{
    void Update() {}
}

public class Outer
{
    public class Inner {}
}

// Two method names whose 32-bit name hashes are equal.
public class Colliding : MonoBehaviour
{
    void M12565() {}
    void M64155() {}
}

[RequireComponent(typeof(Transform))]
[DisallowMultipleComponent]
[DefaultExecutionOrder(7)]
public class Demanding : MonoBehaviour {}
