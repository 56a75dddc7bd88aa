// The audio script calls as a game maker's scripts use them: each case runs one use and answers
// what it read back, or the exception it raised as "Type: message".
using System;
using System.Collections.Generic;
using System.Reflection;
using NimboEngine;

// A script filter that takes its time: what a behaviour destroyed mid-callback needs.
public class SlowFilter : MonoBehaviour
{
    public static volatile int s_Entered;
    public static volatile int s_Left;

    void OnAudioFilterRead(float[] data, int channels)
    {
        s_Entered = s_Entered + 1;
        System.Threading.Thread.Sleep(20);
        s_Left = s_Left + 1;
    }
}

public static class AudioCallsProbe
{
    static GameObject s_Slow;

    public static int SlowEntered() { return SlowFilter.s_Entered; }
    public static int SlowLeft() { return SlowFilter.s_Left; }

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

    // Each (property, value) pair set on the target and read back; a differing value is listed.
    static void Check(object target, object[] rows, List<string> bad)
    {
        for (int i = 0; i + 1 < rows.Length; i += 2)
        {
            string name = (string)rows[i];
            PropertyInfo property = target.GetType().GetProperty(name);
            property.SetValue(target, rows[i + 1], null);
            object back = property.GetValue(target, null);
            bool same = back is float ? Math.Abs((float)back - (float)rows[i + 1]) <= 1e-3f * Math.Max(1.0f, Math.Abs((float)rows[i + 1]))
                                      : back.Equals(rows[i + 1]);
            if (!same)
                bad.Add(target.GetType().Name + "." + name + " set " + rows[i + 1] + " read " + back);
        }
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
            // Offsets past the clip, and far past it: whatever is read stays within the array.
            float[] past = new float[] { -7.0f, -7.0f, -7.0f };
            stereo.GetData(past, 150);
            stereo.GetData(past, int.MaxValue);
            stereo.GetData(past, -5);
            return Join(one) + "|" + Join(three) + "|" + readOne + "," + readThree + "|" + F(past[2]);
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
        // A spectrum with a window the kit does not know, and one of a length it does not take.
        case "listenerOddSpectrum":
        {
            float[] data = new float[] { -7.0f, -7.0f, -7.0f };
            AudioListener.GetSpectrumData(data, 0, (FFTWindow)99);
            AudioListener.GetSpectrumData(data, 0, FFTWindow.Hamming);
            return Join(data);
        }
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
        case "listenerPeak":
        {
            float[] data = new float[1024];
            AudioListener.GetOutputData(data, 0);
            float peak = 0.0f;
            foreach (float v in data)
                peak = Math.Max(peak, Math.Abs(v));
            return F(peak);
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
        // Plain properties set to a value in their range read it back, through each class's calls.
        case "roundTrips":
        {
            List<string> bad = new List<string>();
            GameObject holder = new GameObject("Filters");
            AudioSource source = holder.AddComponent<AudioSource>();
            object[] sourceRows = {
                "volume", 0.5f, "pitch", 1.25f, "panStereo", -0.5f, "spatialBlend", 0.75f, "reverbZoneMix", 0.5f,
                "dopplerLevel", 2.0f, "priority", 64, "minDistance", 2.0f, "maxDistance", 100.0f,
                "rolloffMode", AudioRolloffMode.Linear, "loop", true, "mute", true, "ignoreListenerVolume", true,
                "ignoreListenerPause", true, "playOnAwake", false, "bypassEffects", true, "bypassListenerEffects", true,
                "bypassReverbZones", true, "spatializePostEffects", true, "velocityUpdateMode", AudioVelocityUpdateMode.Fixed };
            Check(source, sourceRows, bad);
            Check(holder.AddComponent<AudioListener>(), new object[] { "velocityUpdateMode", AudioVelocityUpdateMode.Dynamic }, bad);
            Check(holder.AddComponent<AudioLowPassFilter>(), new object[] { "cutoffFrequency", 1000.0f, "lowpassResonanceQ", 3.0f }, bad);
            Check(holder.AddComponent<AudioHighPassFilter>(), new object[] { "cutoffFrequency", 2000.0f, "highpassResonanceQ", 2.0f }, bad);
            Check(holder.AddComponent<AudioDistortionFilter>(), new object[] { "distortionLevel", 0.3f }, bad);
            Check(holder.AddComponent<AudioEchoFilter>(), new object[] { "decayRatio", 0.4f, "dryMix", 0.9f, "wetMix", 0.8f }, bad);
            Check(holder.AddComponent<AudioChorusFilter>(), new object[] {
                "dryMix", 0.4f, "wetMix1", 0.3f, "wetMix2", 0.2f, "wetMix3", 0.1f, "delay", 30.0f, "rate", 1.5f, "depth", 0.2f }, bad);
            AudioReverbFilter reverb = holder.AddComponent<AudioReverbFilter>();
            Check(reverb, new object[] {
                "reverbPreset", AudioReverbPreset.User, "dryLevel", -100.0f, "room", -500.0f, "roomHF", -200.0f,
                "roomRolloff", 1.0f, "decayTime", 2.0f, "decayHFRatio", 0.9f, "reflectionsLevel", -1000.0f,
                "reflectionsDelay", 0.02f, "reverbLevel", 100.0f, "reverbDelay", 0.03f, "diffusion", 90.0f, "density", 80.0f,
                "hfReference", 4000.0f, "roomLF", -50.0f, "lfReference", 300.0f }, bad);
            AudioReverbZone zone = new GameObject("Zone2").AddComponent<AudioReverbZone>();
            Check(zone, new object[] {
                "reverbPreset", AudioReverbPreset.User, "minDistance", 5.0f, "maxDistance", 20.0f, "roomHF", -300,
                "roomLF", -20, "decayHFRatio", 1.1f, "reflections", -500, "reflectionsDelay", 0.05f, "reverb", 100,
                "reverbDelay", 0.02f, "HFReference", 6000.0f, "LFReference", 300.0f, "roomRolloffFactor", 2.0f,
                "diffusion", 50.0f, "density", 60.0f }, bad);
            AudioListener.volume = 0.5f;
            if (AudioListener.volume != 0.5f)
                bad.Add("AudioListener.volume " + AudioListener.volume);
            AudioListener.volume = 1.0f;
            AudioListener.pause = true;
            if (!AudioListener.pause)
                bad.Add("AudioListener.pause");
            AudioListener.pause = false;
            NimboEngine.Object.DestroyImmediate(holder);
            NimboEngine.Object.DestroyImmediate(zone.gameObject);
            return string.Join("; ", bad.ToArray());
        }
        // A source without a clip playing its slow script filter on the mixer thread.
        case "slowSpeaker":
        {
            s_Slow = new GameObject("Slow");
            AudioSource source = s_Slow.AddComponent<AudioSource>();
            s_Slow.AddComponent<SlowFilter>();
            source.Play();
            return "ok";
        }
        case "destroySlow": NimboEngine.Object.DestroyImmediate(s_Slow); return "ok";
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
