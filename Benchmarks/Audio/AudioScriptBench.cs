// The managed halves of the audio script benchmarks: loops of AudioSource.volume stores through
// the internal call and through a P/Invoke into a small native library doing the same store,
// and a pass-through OnAudioFilterRead.
using System;
using System.Runtime.InteropServices;
using NimboEngine;

public class PassThrough : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels) {}
}

public static class AudioScriptBench
{
    [DllImport("VolumeStorePeer")] static extern void VolumeStorePeerSet(IntPtr record, float volume);

    public static AudioSource MakeSource()
    {
        return new GameObject("Bench").AddComponent<AudioSource>();
    }

    public static PassThrough MakeFilter()
    {
        return new GameObject("Filter").AddComponent<PassThrough>();
    }

    public static float InternalCallStores(AudioSource source, int count)
    {
        for (int i = 0; i < count; ++i)
            source.volume = (i & 1) * 0.5f;
        return source.volume;
    }

    public static float PInvokeStores(IntPtr record, int count)
    {
        for (int i = 0; i < count; ++i)
            VolumeStorePeerSet(record, (i & 1) * 0.5f);
        return Marshal.PtrToStructure<float>(record);
    }
}
