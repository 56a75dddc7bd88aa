// The engine's managed assembly "NimboEngine.dll": downloads, 128-bit hashes, the console
// writer into the player log and the native plug-ins' event queue.
using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

// Fields the engine reads and writes from native code look unused to the compiler.
#pragma warning disable 169, 414, 649

namespace NimboEngine
{
    // m_Ptr holds one reference to the download behind it until Dispose or the finalizer.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WWW : IDisposable
    {
        internal IntPtr m_Ptr;

        public WWW(string url) { InitWWW(url, null, null); }
        public WWW(string url, byte[] postData) { InitWWW(url, postData, null); }
        public WWW(string url, byte[] postData, Dictionary<string, string> headers)
        {
            InitWWW(url, postData, FlattenedHeadersFrom(headers));
        }
        internal WWW(string url, Hash128 hash, uint crc) { INTERNAL_CALL_WWW(this, url, ref hash, crc); }

        public static WWW LoadFromCacheOrDownload(string url, int version) { return LoadFromCacheOrDownload(url, version, 0); }
        public static WWW LoadFromCacheOrDownload(string url, int version, uint crc)
        {
            return LoadFromCacheOrDownload(url, new Hash128(0, 0, 0, (uint)version), crc);
        }
        public static WWW LoadFromCacheOrDownload(string url, Hash128 hash) { return LoadFromCacheOrDownload(url, hash, 0); }
        public static WWW LoadFromCacheOrDownload(string url, Hash128 hash, uint crc) { return new WWW(url, hash, crc); }

        public void Dispose() { DestroyWWW(true); }
        ~WWW() { DestroyWWW(false); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void DestroyWWW(bool cancel);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitWWW(string url, byte[] postData, string[] iHeaders);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_WWW(WWW self, string url, ref Hash128 hash, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool enforceWebSecurityRestrictions();

        public Dictionary<string, string> responseHeaders
        {
            get
            {
                if (!isDone)
                    throw new NimboException("WWW is not finished downloading yet");
                return ParseHTTPHeaderString(responseHeadersString);
            }
        }
        extern string responseHeadersString { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public string text
        {
            get
            {
                if (!isDone)
                    return "";
                string failure = error;
                if (failure != null)
                    throw new NimboException("You are trying to load data from a www stream which had the following error when downloading.\n" + failure);
                byte[] data = bytes;
                return data == null ? null : TextEncoding().GetString(data, 0, data.Length);
            }
        }

        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int size { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string error { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float progress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float uploadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int bytesDownloaded { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string url { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int threadPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // The clip and movie classes come with the audio module; until then these answer null.
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern Object GetAudioClipInternal(bool threeD, bool stream, bool compressed, int audioType);
        internal extern Object movie { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public AudioClip audioClip { get { return GetAudioClip(true); } }
        public AudioClip GetAudioClip(bool threeD) { return GetAudioClip(threeD, false); }
        public AudioClip GetAudioClip(bool threeD, bool stream) { return GetAudioClip(threeD, stream, AudioType.UNKNOWN); }
        public AudioClip GetAudioClip(bool threeD, bool stream, AudioType audioType)
        {
            return (AudioClip)GetAudioClipInternal(threeD, stream, false, (int)audioType);
        }
        public AudioClip GetAudioClipCompressed(bool threeD, AudioType audioType)
        {
            return (AudioClip)GetAudioClipInternal(threeD, false, true, (int)audioType);
        }

        public Texture2D texture { get { return GetTexture(false); } }
        public Texture2D textureNonReadable { get { return GetTexture(true); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetTexture(bool markNonReadable);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void LoadImageIntoTexture(Texture2D tex);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string GetURL(string url);

        public bool keepWaiting { get { return !isDone; } }

        Encoding TextEncoding()
        {
            string contentType;
            if (responseHeaders.TryGetValue("CONTENT-TYPE", out contentType))
            {
                int at = contentType.IndexOf("charset", StringComparison.OrdinalIgnoreCase);
                int equals = at < 0 ? -1 : contentType.IndexOf('=', at);
                if (equals >= 0)
                {
                    string name = contentType.Substring(equals + 1).Trim().Trim('\'', '"').Trim();
                    int end = name.IndexOf(';');
                    if (end >= 0)
                        name = name.Substring(0, end);
                    try { return Encoding.GetEncoding(name); } catch (Exception) {}
                }
            }
            return Encoding.UTF8;
        }

        static string[] FlattenedHeadersFrom(Dictionary<string, string> headers)
        {
            if (headers == null)
                return null;
            string[] flat = new string[headers.Count * 2];
            int i = 0;
            foreach (KeyValuePair<string, string> pair in headers)
            {
                flat[i++] = pair.Key;
                flat[i++] = pair.Value;
            }
            return flat;
        }

        // Keys upper-cased; the status line under "STATUS"; a later repeat of a key wins.
        internal static Dictionary<string, string> ParseHTTPHeaderString(string input)
        {
            Dictionary<string, string> result = new Dictionary<string, string>();
            if (input == null)
                return result;
            StringReader reader = new StringReader(input);
            string line;
            int count = 0;
            while ((line = reader.ReadLine()) != null)
            {
                if (count++ == 0 && line.StartsWith("HTTP"))
                {
                    result["STATUS"] = line;
                    continue;
                }
                int colon = line.IndexOf(": ");
                if (colon < 0)
                    continue;
                result[line.Substring(0, colon).ToUpper()] = line.Substring(colon + 2);
            }
            return result;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Hash128
    {
        public uint m_u32_0, m_u32_1, m_u32_2, m_u32_3;

        public Hash128(uint u32_0, uint u32_1, uint u32_2, uint u32_3)
        {
            m_u32_0 = u32_0; m_u32_1 = u32_1; m_u32_2 = u32_2; m_u32_3 = u32_3;
        }

        public override string ToString() { return Internal_Hash128ToString(m_u32_0, m_u32_1, m_u32_2, m_u32_3); }

        public static Hash128 Parse(string hashString)
        {
            Hash128 result;
            INTERNAL_CALL_Parse(hashString, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Parse(string hashString, out Hash128 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_Hash128ToString(uint d0, uint d1, uint d2, uint d3);
    }

    // What the managed console writes goes to the player log.
    internal sealed class NimboLogWriter : TextWriter
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void WriteStringToNimboLog(string s);

        public static void Init() { Console.SetOut(new NimboLogWriter()); }
        public override Encoding Encoding { get { return Encoding.UTF8; } }
        public override void Write(char value) { WriteStringToNimboLog(value.ToString()); }
        public override void Write(string s) { WriteStringToNimboLog(s); }
    }

    // The player's event queue, the one native plug-ins are handed.
    public sealed class NimboEventQueueSystem
    {
        public static IntPtr GetGlobalEventQueue()
        {
            IntPtr queue;
            INTERNAL_CALL_GetGlobalEventQueue(out queue);
            return queue;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetGlobalEventQueue(out IntPtr value);
    }
}
