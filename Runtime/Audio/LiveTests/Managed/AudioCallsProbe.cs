// The audio script calls as a game maker's scripts use them: each case runs one use and answers
// what it read back, or the exception it raised as "Type: message".
using System;
using System.Collections.Generic;
using System.Reflection;
using NimboEngine;

public static class AudioCallsProbe
{
    static GameObject s_Speaker;
    static AudioSource s_Source;
    static AudioClip s_Beep;
    static AudioClip s_Reader;
    public static int s_ReaderCalls;
    public static int s_LastLength;
    public static int s_LastPosition = -1;
    static List<int> s_Lengths = new List<int>();

    // The speaker: a source playing a script-made half-second 440 Hz beep, and the reader clip.
    public static int Setup()
    {
        s_Speaker = new GameObject("Speaker");
        s_Source = s_Speaker.AddComponent<AudioSource>();
        s_Beep = AudioClip.Create("Beep", 24000, 1, 48000, false);
        float[] tone = new float[24000];
        for (int i = 0; i < tone.Length; ++i)
            tone[i] = 0.5f * (float)Math.Sin(2.0 * Math.PI * 440.0 * i / 48000.0);
        s_Beep.SetData(tone, 0);
        s_Source.clip = s_Beep;
        s_Reader = AudioClip.Create("Reader", 48000, 1, 48000, true, OnRead, OnSetPosition);
        return s_Source.GetInstanceID();
    }

    public static int ReaderClip() { return s_Reader.GetInstanceID(); }
    public static int BeepClip() { return s_Beep.GetInstanceID(); }

    // Each call writes its own number into every sample.
    static void OnRead(float[] data)
    {
        ++s_ReaderCalls;
        s_LastLength = data.Length;
        s_Lengths.Add(data.Length);
        for (int i = 0; i < data.Length; ++i)
            data[i] = s_ReaderCalls;
    }
    static void OnSetPosition(int position) { s_LastPosition = position; }

    public static int ReaderCalls() { return s_ReaderCalls; }
    public static int LastPosition() { return s_LastPosition; }
    public static string Lengths()
    {
        string text = string.Join(",", s_Lengths.ConvertAll(x => x.ToString()).ToArray());
        s_Lengths.Clear();
        return text;
    }

    static string F(float value) { return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

    static string Join(float[] values)
    {
        string[] texts = new string[values.Length];
        for (int i = 0; i < values.Length; ++i)
            texts[i] = F(values[i]);
        return string.Join(",", texts);
    }

    public static string Run(string what)
    {
        try
        {
            return Case(what);
        }
        catch (Exception e)
        {
            return e.GetType().FullName + ": " + e.Message;
        }
    }

    static string Case(string what)
    {
        switch (what)
        {
        // Every internal call of the engine assembly's audio classes, as "Class::method".
        case "declared":
        {
            List<string> names = new List<string>();
            foreach (Type type in typeof(AudioSource).Assembly.GetTypes())
                foreach (MethodInfo method in type.GetMethods(BindingFlags.Instance | BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly))
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        names.Add(type.FullName + "::" + method.Name);
            return string.Join("\n", names.ToArray());
        }
        case "destroyedSelf":
        {
            GameObject gone = new GameObject("Gone");
            AudioSource source = gone.AddComponent<AudioSource>();
            NimboEngine.Object.DestroyImmediate(source);
            return F(source.volume);
        }
        case "play44100": s_Source.Play(44100); return "ok";
        case "play0": s_Source.Play(); return "ok";
        case "playDelayedMinus1": s_Source.PlayDelayed(-1.0f); return "ok";
        case "playScheduledMinus5": s_Source.PlayScheduled(-5.0); return "ok";
        case "stop": s_Source.Stop(); return s_Source.isPlaying.ToString();
        case "isPlaying": return s_Source.isPlaying.ToString();
        case "pitch":
        {
            s_Source.pitch = 1.5f;
            s_Source.pitch = float.PositiveInfinity;
            string after = F(s_Source.pitch);
            s_Source.pitch = float.NegativeInfinity;
            after += "," + F(s_Source.pitch);
            s_Source.pitch = float.NaN;
            after += "," + F(s_Source.pitch);
            s_Source.pitch = 1.0f;
            return after;
        }
        case "oneShotNull": s_Source.PlayOneShot(null); s_Source.PlayOneShot(null, 0.5f); return "ok";
        case "setDataAtEnd": return s_Beep.SetData(new float[4], s_Beep.samples).ToString();
        case "setDataNegative": return s_Beep.SetData(new float[4], -1).ToString();
        case "setDataEmpty": return s_Beep.SetData(new float[0], 0).ToString();
        case "setDataNull": return s_Beep.SetData(null, 0).ToString();
        case "getDataNoChannels":
        {
            AudioClip empty = (AudioClip)typeof(AudioClip).GetMethod("Construct_Internal", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, null);
            empty.name = "Empty";
            return empty.GetData(new float[4], 0) + "," + empty.SetData(new float[4], 0);
        }
        // A stereo clip read into arrays too short for whole frames: never written past them.
        case "getDataStereo":
        {
            AudioClip stereo = AudioClip.Create("Stereo", 100, 2, 48000, false);
            float[] values = new float[200];
            for (int i = 0; i < values.Length; ++i)
                values[i] = i / 1000.0f;
            stereo.SetData(values, 0);
            float[] one = new float[] { -7.0f };
            float[] three = new float[] { -7.0f, -7.0f, -7.0f };
            bool readOne = stereo.GetData(one, 0);
            bool readThree = stereo.GetData(three, 10);
            return Join(one) + "|" + Join(three) + "|" + readOne + "," + readThree;
        }
        case "createBadSizes":
        {
            string text = "";
            try { AudioClip.Create("Bad", 0, 1, 48000, false); } catch (ArgumentException) { text += "length "; }
            try { AudioClip.Create("Bad", 10, 0, 48000, false); } catch (ArgumentException) { text += "channels "; }
            try { AudioClip.Create("Bad", 10, 1, -1, false); } catch (ArgumentException) { text += "frequency"; }
            return text;
        }
        case "listenerChannel2": AudioListener.GetOutputData(new float[256], 2); return "ok";
        case "listenerChannelMinus1": AudioListener.GetSpectrumData(new float[256], -1, FFTWindow.Hamming); return "ok";
        case "listenerChannel0":
        {
            float[] data = new float[256];
            for (int i = 0; i < data.Length; ++i)
                data[i] = -7.0f;
            AudioListener.GetOutputData(data, 0);
            int untouched = 0;
            foreach (float v in data)
                if (v == -7.0f)
                    ++untouched;
            return untouched.ToString();
        }
        case "echoDelay":
        {
            AudioEchoFilter echo = s_Speaker.GetComponent<AudioEchoFilter>() ?? s_Speaker.AddComponent<AudioEchoFilter>();
            echo.delay = 10.7f;
            return F(echo.delay);
        }
        case "spread": s_Source.spread = 90.0f; return F(s_Source.spread);
        case "legacyRolloff":
        {
            s_Source.minVolume = 0.5f;
            s_Source.maxVolume = 0.5f;
            s_Source.rolloffFactor = 0.5f;
            return F(s_Source.minVolume) + "," + F(s_Source.maxVolume) + "," + F(s_Source.rolloffFactor);
        }
        case "chorusFeedback":
        {
            AudioChorusFilter chorus = s_Speaker.AddComponent<AudioChorusFilter>();
            chorus.feedback = 0.7f;
            chorus.depth = 0.25f;
            string text = F(chorus.feedback) + "," + F(chorus.depth);
            NimboEngine.Object.DestroyImmediate(chorus);
            return text;
        }
        case "zoneRoom":
        {
            GameObject zoneObject = new GameObject("Zone");
            AudioReverbZone zone = zoneObject.AddComponent<AudioReverbZone>();
            zone.reverbPreset = AudioReverbPreset.User;
            zone.room = 500;
            zone.decayTime = 30.0f;
            return zone.GetInstanceID() + "," + zone.room + "," + F(zone.decayTime);
        }
        case "outputSampleRate": return AudioSettings.outputSampleRate.ToString();
        case "dspBufferSize":
        {
            int length = -1, count = -1;
            AudioSettings.GetDSPBufferSize(out length, out count);
            return length + "," + count;
        }
        case "configuration":
        {
            AudioConfiguration c = AudioSettings.GetConfiguration();
            return (int)c.speakerMode + "," + c.dspBufferSize + "," + c.sampleRate + "," + c.numRealVoices + "," + c.numVirtualVoices;
        }
        case "speakerModeMono": AudioSettings.speakerMode = AudioSpeakerMode.Mono; return ((int)AudioSettings.speakerMode).ToString();
        case "speakerModeStereo": AudioSettings.speakerMode = AudioSpeakerMode.Stereo; return ((int)AudioSettings.speakerMode).ToString();
        case "curveNoKeys": s_Source.SetCustomCurve(AudioSourceCurveType.Spread, new AnimationCurve()); return F(s_Source.spread);
        case "curveNull": s_Source.SetCustomCurve(AudioSourceCurveType.Spread, null); return F(s_Source.spread);
        case "curveType4": s_Source.SetCustomCurve((AudioSourceCurveType)4, new AnimationCurve(new Keyframe(0, 1))); return "ok";
        case "getCurveType4": return (s_Source.GetCustomCurve((AudioSourceCurveType)4) == null).ToString();
        case "curveSpread":
        {
            s_Source.SetCustomCurve(AudioSourceCurveType.Spread, new AnimationCurve(new Keyframe(0, 0.25f)));
            AnimationCurve back = s_Source.GetCustomCurve(AudioSourceCurveType.Spread);
            return F(s_Source.spread) + "," + back.length + "," + F(back.Evaluate(0));
        }
        case "lowPassNull":
        {
            AudioLowPassFilter lowPass = s_Speaker.GetComponent<AudioLowPassFilter>() ?? s_Speaker.AddComponent<AudioLowPassFilter>();
            lowPass.customCutoffCurve = null;
            lowPass.customCutoffCurve = new AnimationCurve();
            return lowPass.customCutoffCurve.length.ToString();
        }
        case "microphone":
        {
            string[] devices = Microphone.devices;
            AudioClip clip = Microphone.Start(null, true, 10, 44100);
            int min = -3, max = -3;
            Microphone.GetDeviceCaps(null, out min, out max);
            Microphone.End(null);
            return devices.Length + "," + (clip == null) + "," + Microphone.IsRecording(null) + "," + Microphone.GetPosition("Mic") + "," + min + "," + max;
        }
        }
        return "unknown case " + what;
    }
}
