// The engine's managed assembly "NimboEngine.dll": the speech recognizers.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

// Fields the engine reads and writes from native code look unused to the compiler.
#pragma warning disable 169, 414, 649

namespace NimboEngine.Windows.Speech
{
    public struct SemanticMeaning
    {
        public string key;
        public string[] values;
    }

    public sealed class DictationRecognizer
    {
        IntPtr m_Recognizer;

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Create(DictationRecognizer self, int minimumConfidence, int topic, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Start(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Stop(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Destroy(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyThreaded(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetStatus(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetAutoSilenceTimeoutSeconds(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAutoSilenceTimeoutSeconds(IntPtr recognizer, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetInitialSilenceTimeoutSeconds(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInitialSilenceTimeoutSeconds(IntPtr recognizer, float value);

        void DictationRecognizer_InvokeHypothesisGeneratedEvent(string text) {}
        void DictationRecognizer_InvokeResultGeneratedEvent(string text, int confidence) {}
        void DictationRecognizer_InvokeCompletedEvent(int cause) {}
        void DictationRecognizer_InvokeErrorEvent(string error, int hresult) {}
    }

    public static class PhraseRecognitionSystem
    {
        public static extern bool isSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int Status { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Restart();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Shutdown();

        static void PhraseRecognitionSystem_InvokeErrorEvent(int errorCode) {}
        static void PhraseRecognitionSystem_InvokeStatusChangedEvent(int status) {}
    }

    public abstract class PhraseRecognizer
    {
        protected IntPtr m_Recognizer;

        [MethodImpl(MethodImplOptions.InternalCall)]
        protected static extern void INTERNAL_CALL_CreateFromKeywords(object self, string[] keywords, int minimumConfidence, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        protected static extern void INTERNAL_CALL_CreateFromGrammarFile(object self, string grammarFilePath, int minimumConfidence, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Start_Internal(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Stop_Internal(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsRunning_Internal(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Destroy(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyThreaded(IntPtr recognizer);

        void InvokePhraseRecognizedEvent(string text, int confidence, SemanticMeaning[] semanticMeanings,
                                         long phraseStartFileTime, long phraseDurationTicks) {}
        static SemanticMeaning[] MarshalSemanticMeaning(IntPtr keys, IntPtr values, IntPtr valueSizes, int valueCount) { return null; }
    }
}
