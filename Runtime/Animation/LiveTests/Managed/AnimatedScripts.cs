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
