// The script of the batch-mode player runs over the Application, SystemInfo and PlayerPrefs calls:
// its Start reads the preference an earlier run wrote and writes the next, and logs what a game
// reads of the player and the machine; frame 1 asks to quit and cancels, frame 2 asks for a
// screenshot at the screen's size in batch mode and at 16 times it windowed, frame 3 quits. Floats are compared here, not logged: formatting one needs a native
// library the data folder lacks.
using System;
using NimboEngine;

public class ApplicationPlayerProbe : MonoBehaviour
{
    int frames;
    string lastCallbackMessage = "";
    int callbackCount;

    void OnLogMessage(string message, string stackTrace, LogType type)
    {
        ++callbackCount;
        lastCallbackMessage = message + " [" + (int)type + "]";
    }

    void ThrowOnLogMessage(string message, string stackTrace, LogType type)
    {
        throw new InvalidOperationException("thrown by the log callback for '" + message + "'");
    }

    // The command-line reads are the engine's own (internal): called as its code calls them.
    static object Internal(string name, string argument)
    {
        return typeof(Application).GetMethod(name, System.Reflection.BindingFlags.NonPublic |
                                                       System.Reflection.BindingFlags.Static)
            .Invoke(null, new object[] {argument});
    }

    static string Raised(Func<bool> call)
    {
        try
        {
            return "answers " + call();
        }
        catch (ArgumentException e)
        {
            return "ArgumentException " + e.Message;
        }
    }

    void RefusingListener(string text)
    {
        throw new InvalidOperationException("listener 1 refused '" + text + "'");
    }

    void SecondListener(string text)
    {
        Debug.Log("listener 2: " + text + " on " + GetType().Name);
    }

    // An event's listeners through the engine's call (internal: called as its code calls it); a
    // null target calls none.
    void InvokeListeners()
    {
        Delegate[] listeners = {new Action<string>(RefusingListener), new Action<string>(SecondListener)};
        System.Runtime.InteropServices.GCHandle handle = System.Runtime.InteropServices.GCHandle.Alloc(listeners);
        var invoke = typeof(Application).Assembly.GetType("NimboEngine.WeakListenerBindings")
                         .GetMethod("InvokeCallbacks", System.Reflection.BindingFlags.NonPublic |
                                                           System.Reflection.BindingFlags.Static);
        invoke.Invoke(null, new object[] {this, handle, new object[] {"event"}});
        invoke.Invoke(null, new object[] {null, handle, new object[] {"no target"}});
        handle.Free();
    }

    void Start()
    {
        InvokeListeners();
        int runs = PlayerPrefs.GetInt("runs", 0);
        Debug.Log("prefs: runs " + runs + ", text '" + PlayerPrefs.GetString("text", "none") + "'");
        try
        {
            PlayerPrefs.SetInt("runs", runs + 1);
            PlayerPrefs.SetString("text", "run " + (runs + 1));
            PlayerPrefs.SetInt("score", 7);
            PlayerPrefs.SetString("empty", "");
            Debug.Log("prefs: stored, empty '" + PlayerPrefs.GetString("empty", "dflt") + "'");
        }
        catch (PlayerPrefsException e)
        {
            Debug.Log("prefs: PlayerPrefsException " + e.Message);
        }
        // A value another tool wrote under the bare key name.
        Debug.Log("prefs: bare " + PlayerPrefs.GetInt("bare", -1) + ", has " + PlayerPrefs.HasKey("bare"));
        PlayerPrefs.DeleteKey("bare");
        Debug.Log("prefs: bare after delete has " + PlayerPrefs.HasKey("bare"));
        Debug.Log("prefs: float of an int is default " + (PlayerPrefs.GetFloat("runs", 2.5f) == 2.5f) +
                  ", string of an int '" + PlayerPrefs.GetString("runs", "dflt") + "', has " + PlayerPrefs.HasKey("runs") +
                  ", case " + PlayerPrefs.HasKey("RUNS"));

        Application.targetFrameRate = 20;
        Debug.Log("app: targetFrameRate " + Application.targetFrameRate + ", version " + Application.nimboVersion +
                  ", editor " + Application.isEditor + ", platform " + (int)Application.platform +
                  ", batch " + Application.isBatchmode + ", playing " + Application.isPlaying);
        Debug.Log("app: progress(-1) zero " + (Application.GetStreamProgressForLevel(-1) == 0.0f) +
                  ", progress(0) one " + (Application.GetStreamProgressForLevel(0) == 1.0f) +
                  ", load(1) " + Application.CanStreamedLevelBeLoaded(1) + ", load(0) " + Application.CanStreamedLevelBeLoaded(0));
        Debug.Log("app: dataPath " + Application.dataPath);
        Debug.Log("app: streamingAssetsPath " + Application.streamingAssetsPath);
        Debug.Log("app: persistentDataPath " + Application.persistentDataPath);
        AsyncOperation first = Application.RequestUserAuthorization(UserAuthorization.WebCam);
        AsyncOperation second = Application.RequestUserAuthorization(UserAuthorization.Microphone);
        Debug.Log("auth: operations " + (first != null) + " " + (second != null) + ", granted " +
                  Application.HasUserAuthorization(UserAuthorization.WebCam));
        Debug.Log("argv: x '" + Internal("GetValueForARGV", "x") + "' has " + Internal("HasARGV", "x") +
                  ", probe-value '" + Internal("GetValueForARGV", "probe-value") + "', absent '" +
                  Internal("GetValueForARGV", "absent") + "' has " + Internal("HasARGV", "absent"));
        Application.Unload();
        Application.ExternalCall("f");

        Debug.Log("system: processorCount " + SystemInfo.processorCount + ", deviceType " + (int)SystemInfo.deviceType +
                  ", sensors " + (SystemInfo.supportsAccelerometer || SystemInfo.supportsGyroscope ||
                                  SystemInfo.supportsLocationService || SystemInfo.supportsVibration) +
                  ", family " + (int)SystemInfo.operatingSystemFamily + ", graphics " + (int)SystemInfo.graphicsDeviceType);
        Debug.Log("system: os " + SystemInfo.operatingSystem);
        Debug.Log("system: motionVectors " + SystemInfo.supportsMotionVectors);
        Debug.Log("system: format 0 " + Raised(() => SystemInfo.SupportsTextureFormat((TextureFormat)0)));
        Debug.Log("system: format 4 " + Raised(() => SystemInfo.SupportsTextureFormat((TextureFormat)4)).Substring(0, 7));
        Debug.Log("system: rt 23 " + Raised(() => SystemInfo.SupportsRenderTextureFormat(23)));
        Debug.Log("system: rt 0 " + Raised(() => SystemInfo.SupportsRenderTextureFormat(0)).Substring(0, 7));

        Application.logMessageReceived += OnLogMessage;
        Application.logMessageReceived += OnLogMessage;
        Application.logMessageReceived -= OnLogMessage;
        Debug.Log("to the callback");
        Application.logMessageReceived -= OnLogMessage;
        Debug.Log("callback: " + callbackCount + " '" + lastCallbackMessage + "'");
        Application.logMessageReceived += ThrowOnLogMessage;
        Debug.Log("to the throwing callback");
        Application.logMessageReceived -= ThrowOnLogMessage;
    }

    void Update()
    {
        ++frames;
        if (frames == 1)
        {
            Application.Quit();
            Application.CancelQuit();
            Debug.Log("frame 1: quit cancelled");
        }
        else if (frames == 2)
        {
            // The batch-mode window's default size is large: its capture is asked at that size.
            Application.CaptureScreenshot("shot.png", Application.isBatchmode ? 1 : 100);
            Debug.Log("frame 2: screenshot asked at " + Screen.width + "x" + Screen.height);
        }
        else if (frames == 3)
        {
            Debug.Log("frame 3: quit");
            Application.Quit();
        }
        else
        {
            Debug.Log("frame " + frames + ": still running");
        }
    }
}
