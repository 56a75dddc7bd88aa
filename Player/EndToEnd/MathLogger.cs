// The script of the batch-mode math run: in its first Update it seeds the shared generator with
// 42 and logs three value draws, a look rotation, a power of two, an eased curve's value and the
// name of layer 8, then asks the player to quit. Floats are logged as their bits: formatting a
// float needs a native library the data folder lacks.
using NimboEngine;

public class MathLogger : MonoBehaviour
{
    public int quitAfterUpdates;
    bool logged;

    static string Bits(float value)
    {
        return System.BitConverter.ToInt32(System.BitConverter.GetBytes(value), 0).ToString();
    }

    void Update()
    {
        if (logged)
            return;
        logged = true;
        Random.InitState(42);
        Debug.Log("random " + Bits(Random.value) + " " + Bits(Random.value) + " " + Bits(Random.value));
        Quaternion q = Quaternion.LookRotation(Vector3.up, Vector3.up);
        Debug.Log("look " + Bits(q.x) + " " + Bits(q.y) + " " + Bits(q.z) + " " + Bits(q.w));
        Debug.Log("closest " + Mathf.ClosestPowerOfTwo(6));
        Debug.Log("ease " + Bits(AnimationCurve.EaseInOut(0, 0, 1, 1).Evaluate(0.25f)));
        Debug.Log("layer8 " + LayerMask.LayerToName(8));
        Application.Quit();
    }
}
