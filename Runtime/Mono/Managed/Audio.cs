// The engine's managed assembly "NimboEngine.dll": the audio clip as scripts see it. A clip made
// by script is fed by its PCM reader and told of seeks through its position setter; the engine
// calls both on the mixer thread through the two internal methods below, handing the reader the
// engine's pinned float array (its length already set to the block).
using System;

namespace NimboEngine
{
    public sealed class AudioClip : Object
    {
        public delegate void PCMReaderCallback(float[] data);
        public delegate void PCMSetPositionCallback(int position);

        event PCMReaderCallback m_PCMReaderCallback = null;
        event PCMSetPositionCallback m_PCMSetPositionCallback = null;

        AudioClip() {}

        void InvokePCMReaderCallback_Internal(float[] data)
        {
            if (m_PCMReaderCallback != null)
                m_PCMReaderCallback(data);
        }

        void InvokePCMSetPositionCallback_Internal(int position)
        {
            if (m_PCMSetPositionCallback != null)
                m_PCMSetPositionCallback(position);
        }
    }
}
