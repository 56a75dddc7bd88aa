// Script playables the director live tests play.
using NimboEngine.Experimental.Director;

public class CountingScriptPlayable : ScriptPlayable
{
    static int s_Prepared;
    static int s_Processed;
    static int s_LastFrame;
    static double s_LastTime;
    static object s_LastPlayer;
    public static bool throwInPrepare;

    public void PrepareFrame(FrameData info)
    {
        s_Prepared++;
        s_LastFrame = info.frameId;
        s_LastTime = info.time;
        if (throwInPrepare)
            throw new System.InvalidOperationException("prepare failed on purpose");
    }

    public void ProcessFrame(FrameData info, object playerData)
    {
        s_Processed++;
        s_LastPlayer = playerData;
    }

    public static int Prepared() { return s_Prepared; }
    public static int Processed() { return s_Processed; }
    public static int LastFrame() { return s_LastFrame; }
    public static int LastTimeInMilliseconds() { return (int)System.Math.Round(s_LastTime * 1000.0); }
    public static bool LastPlayerIsText() { return s_LastPlayer is string; }
    public static void SetThrow(bool value) { throwInPrepare = value; }
}

// None of the five callbacks: script-free.
public class QuietScriptPlayable : ScriptPlayable
{
    public void Update() {}
}
