// Downloads as scripts make them: started with a body and headers (or with a raw header array,
// as the constructor hands it on), waited for, read, disposed; what each call raised is kept.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.Serialization;
using System.Threading;
using NimboEngine;

public static class WWWProbe
{
    static string s_Raised = "";

    public static string TakeRaised()
    {
        string raised = s_Raised;
        s_Raised = "";
        return raised;
    }

    static void Keep(Exception e) { s_Raised = e.GetType().FullName + ": " + e.Message; }

    public static WWW Start(string url, byte[] body, string[] headers)
    {
        // The header array goes in as given, without the dictionary's pairing.
        WWW www = (WWW)FormatterServices.GetUninitializedObject(typeof(WWW));
        typeof(WWW).GetMethod("InitWWW", BindingFlags.NonPublic | BindingFlags.Instance)
            .Invoke(www, new object[] { url, body, headers });
        return www;
    }

    public static WWW StartWithDictionary(string url, byte[] body, string key, string value)
    {
        Dictionary<string, string> headers = new Dictionary<string, string>();
        headers[key] = value;
        return new WWW(url, body, headers);
    }

    public static WWW StartCached(string url)
    {
        return WWW.LoadFromCacheOrDownload(url, 1);
    }

    public static bool Wait(WWW www)
    {
        for (int i = 0; i < 1000 && !www.isDone; ++i)
            Thread.Sleep(5);
        return www.isDone;
    }

    public static string Text(WWW www)
    {
        try { return www.text; }
        catch (Exception e) { Keep(e); return null; }
    }

    public static string Bytes(WWW www)
    {
        try
        {
            byte[] bytes = www.bytes;
            return bytes == null ? "<null>" : System.Text.Encoding.ASCII.GetString(bytes);
        }
        catch (Exception e) { Keep(e); return null; }
    }

    public static string Header(WWW www, string key)
    {
        try
        {
            string value;
            return www.responseHeaders.TryGetValue(key, out value) ? value : "<none>";
        }
        catch (Exception e) { Keep(e); return null; }
    }

    public static string Progress(WWW www)
    {
        // Float printing needs a native library this runtime leaves out: compared instead.
        return (www.progress == 1f ? "1" : "below 1") + " " + (www.uploadProgress == 1f ? "1" : "below 1") + " " + www.isDone + " " + www.bytesDownloaded + " " + www.size;
    }

    public static string Url(WWW www) { return www.url; }
    public static string Error(WWW www) { string e = www.error; return e == null ? "<null>" : e; }

    public static string Priority(WWW www)
    {
        int before = www.threadPriority;
        www.threadPriority = 0;
        return before + " " + www.threadPriority;
    }

    // The new texture's size, then what loading into a null texture raised.
    public static string Texture(WWW www, bool nonReadable)
    {
        Texture2D texture = nonReadable ? www.textureNonReadable : www.texture;
        string made = texture.width + "x" + texture.height;
        try { www.LoadImageIntoTexture(null); made += " loaded"; }
        catch (Exception e) { made += " " + e.GetType().FullName + ":" + e.Message; }
        Texture2D other = new Texture2D(1, 1);
        www.LoadImageIntoTexture(other);
        return made + " " + other.width + "x" + other.height;
    }

    public static void Dispose(WWW www) { www.Dispose(); }
    // What the finalizer does: the reference goes, the transfer is not cancelled.
    public static void LetGo(WWW www) { Internal(www, "DestroyWWW", false); }

    // Every call on a disposed download, each one's exception kept in order.
    public static string AfterDispose(WWW www)
    {
        List<string> raised = new List<string>();
        Action[] calls = {
            () => { var x = www.bytes; }, () => { var x = www.text; }, () => { var x = www.error; },
            () => { var x = www.isDone; }, () => { var x = www.progress; }, () => { var x = www.uploadProgress; },
            () => { var x = www.bytesDownloaded; }, () => { var x = www.size; }, () => { var x = www.url; },
            () => { var x = www.responseHeaders; }, () => { var x = www.threadPriority; },
            () => { www.threadPriority = 1; }, () => { var x = www.assetBundle; }, () => { Internal(www, "get_movie"); },
        };
        foreach (Action call in calls)
        {
            try { call(); raised.Add("none"); }
            catch (Exception e) { raised.Add(e.GetType().FullName + ": " + e.Message); }
        }
        return string.Join("|", raised.ToArray());
    }

    public static string AudioClip(WWW www)
    {
        try
        {
            object clip = Internal(www, "GetAudioClipInternal", false, false, false, 0);
            return clip == null ? "<null>" : "clip";
        }
        catch (Exception e) { Keep(e); return null; }
    }

    // A clip streaming from the download, by its name.
    public static string StreamedClip(WWW www, bool stream, int audioType)
    {
        try
        {
            object clip = Internal(www, "GetAudioClipInternal", true, stream, true, audioType);
            return clip == null ? "<null>" : ((NimboEngine.Object)clip).name;
        }
        catch (Exception e) { Keep(e); return null; }
    }

    public static string EventQueue() { return NimboEventQueueSystem.GetGlobalEventQueue().ToInt64().ToString(); }

    public static string Movie(WWW www)
    {
        try { return Internal(www, "get_movie") == null ? "<null>" : "movie"; }
        catch (Exception e) { Keep(e); return null; }
    }

    // An internal member of the download, its own exception raised unwrapped.
    static object Internal(WWW www, string name, params object[] arguments)
    {
        try
        {
            return typeof(WWW).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Instance).Invoke(www, arguments);
        }
        catch (TargetInvocationException e) { throw e.InnerException; }
    }

    public static string FetchText(string url)
    {
        return (string)typeof(WWW).GetMethod("GetURL", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, new object[] { url });
    }

    public static bool EnforcesWebSecurity()
    {
        return (bool)typeof(WWW).GetMethod("enforceWebSecurityRestrictions", BindingFlags.NonPublic | BindingFlags.Static)
            .Invoke(null, null);
    }

    public static string ParseAndPrint(string text)
    {
        Hash128 hash = Hash128.Parse(text);
        return hash.m_u32_0.ToString("x8") + " " + hash.m_u32_1.ToString("x8") + " " + hash.m_u32_2.ToString("x8") + " " +
               hash.m_u32_3.ToString("x8") + " " + hash.ToString();
    }

    public static void WriteToLog(string text)
    {
        Type writer = typeof(WWW).Assembly.GetType("NimboEngine.NimboLogWriter");
        writer.GetMethod("WriteStringToNimboLog", BindingFlags.Public | BindingFlags.Static).Invoke(null, new object[] { text });
    }
}
