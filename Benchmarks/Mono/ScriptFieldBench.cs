// The script classes of the script field benchmarks: twenty mixed primitive and string fields,
// and one float[10000].
using NimboEngine;

public class BenchScalars : MonoBehaviour
{
    public bool flag = true;
    public byte small = 7;
    public short half = -12;
    public int number = 123456;
    public uint unsignedNumber = 99;
    public long wide = 1L << 40;
    public float single = 1.5f;
    public double real = 2.25;
    public char letter = 'x';
    public int count = 3;
    public float speed = 4.5f;
    public float weight = 0.75f;
    public int level = 12;
    public bool active = false;
    public double time = 100.125;
    public short slot = 2;
    public string title = "benchmark";
    public string label = "player";
    public string description = "a somewhat longer string field of the benchmark";
    public string empty = "";
}

public class BenchSamples : MonoBehaviour
{
    public float[] samples = new float[10000];
}

// The script of the Update benchmark: one counter. Update is kept out of line so the managed
// loop peer calls it as the engine does, once per behaviour.
public class BenchUpdate : MonoBehaviour
{
    public int updates;
    static System.Collections.Generic.List<BenchUpdate> s_All = new System.Collections.Generic.List<BenchUpdate>();

    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    void Update() { ++updates; }

    public void Register() { s_All.Add(this); }

    public void UpdateFirst(int count)
    {
        System.Collections.Generic.List<BenchUpdate> all = s_All;
        for (int i = 0; i < count; ++i)
            all[i].Update();
    }
}

// The script of the coroutine benchmarks: enumerators that count each resumption and yield null.
// They live in a static array so the managed peer steps the very enumerators the coroutines ran.
public class BenchCoroutines : MonoBehaviour
{
    public int resumes;
    static System.Collections.IEnumerator[] s_Enumerators = new System.Collections.IEnumerator[0];

    System.Collections.IEnumerator Loop()
    {
        while (true)
        {
            ++resumes;
            yield return null;
        }
    }

    public int Make(int count)
    {
        s_Enumerators = new System.Collections.IEnumerator[count];
        for (int i = 0; i < count; ++i)
            s_Enumerators[i] = Loop();
        return count;
    }

    public System.Collections.IEnumerator At(int index) { return s_Enumerators[index]; }

    public void MoveAll(int count)
    {
        System.Collections.IEnumerator[] enumerators = s_Enumerators;
        for (int i = 0; i < count; ++i)
            enumerators[i].MoveNext();
    }
}
