// The script of "level0" in the batch-mode player: in its first Update it asks what a game asks at
// the engine's edges (the tool connection, the splash, the wind zone beside it, the realtime GI
// scale, speech support, the profiler and the temporary allocator), logs the answers, and quits.
// Floats are logged as whole thousandths.
using System;
using NimboEngine;
using NimboEngine.Diagnostics;
using NimboEngine.Profiling;
using NimboEngine.Rendering;
using NimboEngine.Windows.Speech;

public class PeripheralCallsPlayerProbe : MonoBehaviour
{
    bool m_Done;

    static string Milli(float value) { return ((long)Math.Round(value * 1000.0)).ToString(); }

    void Update()
    {
        if (m_Done)
            return;
        m_Done = true;
        Debug.Log("periphery connected " + PlayerConnection.connected);
        Debug.Log("periphery splash finished " + SplashScreen.isFinished);
        WindZone wind = GetComponent<WindZone>();
        wind.windMain = -2;
        Debug.Log("periphery windMain " + Milli(wind.windMain));
        DynamicGI.indirectScale = 7;
        Debug.Log("periphery indirectScale " + Milli(DynamicGI.indirectScale));
        Debug.Log("periphery speech supported " + PhraseRecognitionSystem.isSupported);
        Debug.Log("periphery profiler supported " + Profiler.supported);
        Profiler.enabled = true;
        Debug.Log("periphery temp allocator " + Profiler.SetTempAllocatorRequestedSize(1048576));
        Application.Quit();
    }
}
