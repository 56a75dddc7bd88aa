// The game assembly of the physics scripting class tests: a plain script that names no physics
// class, so it loads beside any form of the engine assembly.
using NimboEngine;

public class PhysicsClassesProbe : MonoBehaviour
{
}
