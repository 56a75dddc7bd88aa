// The speech classes of the engine assembly as the live tests need them: the managed callbacks
// the native side calls by name record what they receive, and a probe drives the recognizers
// through their internal calls.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

namespace NimboEngine.Windows.Speech
{
    public struct SemanticMeaning
    {
        public string key;
        public string[] values;
    }

    public sealed class DictationRecognizer
    {
        public static StringBuilder log = new StringBuilder();
        IntPtr m_Recognizer;

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Create(DictationRecognizer self, int minimumConfidence, int topic, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Start(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Stop(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Destroy(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetStatus(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetAutoSilenceTimeoutSeconds(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAutoSilenceTimeoutSeconds(IntPtr recognizer, float value);

        public DictationRecognizer(int minimumConfidence)
        {
            INTERNAL_CALL_Create(this, minimumConfidence, 0, out m_Recognizer);
        }

        public void Begin() { Start(m_Recognizer); }
        public void End() { Stop(m_Recognizer); }
        public int Status { get { return GetStatus(m_Recognizer); } }
        public float AutoSilenceTimeoutSeconds
        {
            get { return GetAutoSilenceTimeoutSeconds(m_Recognizer); }
            set { SetAutoSilenceTimeoutSeconds(m_Recognizer, value); }
        }
        public void Release() { Destroy(m_Recognizer); m_Recognizer = IntPtr.Zero; }

        void DictationRecognizer_InvokeHypothesisGeneratedEvent(string text) { log.Append("hypothesis '" + text + "';"); }
        void DictationRecognizer_InvokeResultGeneratedEvent(string text, int confidence)
        {
            log.Append("result '" + text + "' " + confidence + ";");
        }
        void DictationRecognizer_InvokeCompletedEvent(int cause) { log.Append("completed " + cause + " status " + Status + ";"); }
        void DictationRecognizer_InvokeErrorEvent(string error, int hresult) { log.Append("error '" + error + "' " + hresult + ";"); }
    }

    public static class PhraseRecognitionSystem
    {
        public static StringBuilder log = new StringBuilder();

        public static extern bool isSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int Status { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Restart();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Shutdown();

        static void PhraseRecognitionSystem_InvokeErrorEvent(int errorCode) { log.Append("error " + errorCode + ";"); }
        static void PhraseRecognitionSystem_InvokeStatusChangedEvent(int status) { log.Append("status " + status + ";"); }
    }

    public abstract class PhraseRecognizer
    {
        public static StringBuilder log = new StringBuilder();
        protected IntPtr m_Recognizer;
        public string name;

        [MethodImpl(MethodImplOptions.InternalCall)]
        protected static extern void INTERNAL_CALL_CreateFromKeywords(object self, string[] keywords, int minimumConfidence, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        protected static extern void INTERNAL_CALL_CreateFromGrammarFile(object self, string grammarFilePath, int minimumConfidence, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Start_Internal(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Stop_Internal(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsRunning_Internal(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Destroy(IntPtr recognizer);

        public void Begin() { Start_Internal(m_Recognizer); }
        public void End() { Stop_Internal(m_Recognizer); }
        public bool Running { get { return IsRunning_Internal(m_Recognizer); } }
        public void Release() { Destroy(m_Recognizer); m_Recognizer = IntPtr.Zero; }

        void InvokePhraseRecognizedEvent(string text, int confidence, SemanticMeaning[] semanticMeanings,
                                         long phraseStartFileTime, long phraseDurationTicks)
        {
            var line = new StringBuilder(name + " '" + text + "' " + confidence + " ");
            if (semanticMeanings == null)
                line.Append("null");
            else
                foreach (SemanticMeaning meaning in semanticMeanings)
                    line.Append("[" + meaning.key + "=" + string.Join(",", meaning.values) + "]");
            line.Append(" " + phraseStartFileTime + " " + phraseDurationTicks + ";");
            log.Append(line);
        }

        static SemanticMeaning[] MarshalSemanticMeaning(IntPtr keys, IntPtr values, IntPtr valueSizes, int valueCount)
        {
            var meanings = new SemanticMeaning[valueCount];
            int offset = 0;
            for (int i = 0; i < valueCount; i++)
            {
                int count = Marshal.ReadInt32(valueSizes, i * 4);
                meanings[i].key = Marshal.PtrToStringUni(Marshal.ReadIntPtr(keys, i * IntPtr.Size));
                meanings[i].values = new string[count];
                for (int j = 0; j < count; j++)
                    meanings[i].values[j] = Marshal.PtrToStringUni(Marshal.ReadIntPtr(values, (offset + j) * IntPtr.Size));
                offset += count;
            }
            return meanings;
        }
    }

    public sealed class KeywordRecognizer : PhraseRecognizer
    {
        public KeywordRecognizer(string name, string[] keywords, int minimumConfidence)
        {
            this.name = name;
            INTERNAL_CALL_CreateFromKeywords(this, keywords, minimumConfidence, out m_Recognizer);
        }
    }

    public sealed class GrammarRecognizer : PhraseRecognizer
    {
        public GrammarRecognizer(string path, int minimumConfidence)
        {
            name = path;
            INTERNAL_CALL_CreateFromGrammarFile(this, path, minimumConfidence, out m_Recognizer);
        }
    }

    // What the native test calls, with plain arguments.
    public static class SpeechProbe
    {
        static List<PhraseRecognizer> s_Recognizers = new List<PhraseRecognizer>();

        // The keywords are the name split at '|'; the recognizer is started.
        public static int StartKeywords(string name, int minimumConfidence)
        {
            var recognizer = new KeywordRecognizer(name, name.Split('|'), minimumConfidence);
            s_Recognizers.Add(recognizer);
            recognizer.Begin();
            return s_Recognizers.Count - 1;
        }

        public static string TryGrammar(string path)
        {
            try
            {
                var recognizer = new GrammarRecognizer(path, 0);
                s_Recognizers.Add(recognizer);
                return "created";
            }
            catch (NimboException exception)
            {
                return "NimboException: " + exception.Message;
            }
        }

        public static string TryRestart()
        {
            try
            {
                PhraseRecognitionSystem.Restart();
                return "restarted";
            }
            catch (NimboException exception)
            {
                return "NimboException: " + exception.Message;
            }
        }

        static List<DictationRecognizer> s_Dictations = new List<DictationRecognizer>();

        // "created" and the recognizer started, or the exception's text.
        public static string StartDictation(int minimumConfidence)
        {
            try
            {
                var dictation = new DictationRecognizer(minimumConfidence);
                s_Dictations.Add(dictation);
                dictation.Begin();
                return "created";
            }
            catch (NimboException exception)
            {
                return "NimboException: " + exception.Message;
            }
        }

        public static int DictationStatus(int index) { return s_Dictations[index].Status; }
        public static void StopDictation(int index) { s_Dictations[index].End(); }
        public static float SwapAutoSilence(int index, float seconds)
        {
            s_Dictations[index].AutoSilenceTimeoutSeconds = seconds;
            return s_Dictations[index].AutoSilenceTimeoutSeconds;
        }

        public static string TakeDictationLog()
        {
            string text = DictationRecognizer.log.ToString();
            DictationRecognizer.log.Length = 0;
            return text;
        }

        public static bool IsRunning(int index) { return s_Recognizers[index].Running; }
        public static int Status() { return PhraseRecognitionSystem.Status; }
        public static bool IsSupported() { return PhraseRecognitionSystem.isSupported; }

        public static string TakeLog()
        {
            string text = PhraseRecognitionSystem.log + "|" + PhraseRecognizer.log;
            PhraseRecognitionSystem.log.Length = 0;
            PhraseRecognizer.log.Length = 0;
            return text;
        }

        public static void ReleaseAll()
        {
            foreach (PhraseRecognizer recognizer in s_Recognizers)
                recognizer.Release();
            s_Recognizers.Clear();
            foreach (DictationRecognizer dictation in s_Dictations)
                dictation.Release();
            s_Dictations.Clear();
            PhraseRecognitionSystem.Shutdown();
        }
    }
}
