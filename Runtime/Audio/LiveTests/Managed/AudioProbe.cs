// What the audio live test reads of the managed side: the configuration-changed notifications a
// script hears through AudioSettings.OnAudioConfigurationChanged.
using NimboEngine;

public class AudioIdle : MonoBehaviour {}

public static class AudioProbe
{
    static int s_False;
    static int s_True;

    public static void Listen()
    {
        AudioSettings.OnAudioConfigurationChanged += Heard;
    }

    static void Heard(bool deviceWasChanged)
    {
        if (deviceWasChanged)
            ++s_True;
        else
            ++s_False;
    }

    // Notifications heard with false, plus 1000 for each heard with true.
    public static int Count()
    {
        return s_False + 1000 * s_True;
    }
}

// A script filter: records what it was handed, writes each sample doubled plus 0.5, or throws
// while told to.
public class AudioFilterProbe : MonoBehaviour
{
    public static int s_Calls;
    public static int s_Length;
    public static int s_Channels;
    public static bool s_Throw;

    void OnAudioFilterRead(float[] data, int channels)
    {
        ++s_Calls;
        s_Length = data.Length;
        s_Channels = channels;
        if (s_Throw)
            throw new System.InvalidOperationException("filter probe threw");
        for (int i = 0; i < data.Length; ++i)
            data[i] = data[i] * 2.0f + 0.5f;
    }

    public static int Calls() { return s_Calls; }
    public static int Length() { return s_Length; }
    public static int Channels() { return s_Channels; }
    public static void SetThrow(bool value) { s_Throw = value; }
    // The managed heap in KiB.
    public static int HeapKiB() { return (int)(System.GC.GetTotalMemory(false) / 1024); }
}
