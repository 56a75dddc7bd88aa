#pragma once
// The decoders of ours over Debian's libraries for the encoded sound types: MPEG audio through
// libmpg123 and tracker modules (IT, MOD, S3M, XM) through libopenmpt. Each probes bytes held in
// memory and makes frame readers that decode those bytes as a channel plays (float frames, the
// sound's channels interleaved). Only the kit's own files include this.
#include "Platform/AudioKit/AudioKitSound.h"

namespace audiokit
{
// What a probe found in encoded bytes.
struct EncodedFacts
{
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    int channels = 0;
    int rate = 0;
    unsigned frames = 0;
};

// The largest PCM a sound of encoded data is decoded into when it is created as a sample; a
// longer one answers FMOD_ERR_MEMORY (a short module can state hours of song).
constexpr unsigned long long kMaxDecodedSampleBytes = 256ull << 20;

bool IsTrackerType(FMOD_SOUND_TYPE type);
bool IsEncodedType(FMOD_SOUND_TYPE type); // MPEG or a tracker type

// MPEG audio: the first frame found (after ID3v2; anywhere in the bytes with FMOD_MPEGSEARCH,
// else within the decoder's usual resync limit) gives rate and channels; the whole stream is
// scanned for its exact length. FMOD_ERR_FORMAT when it is not MPEG audio, or when its stated
// length is more than the bytes can hold.
FMOD_RESULT ProbeMpeg(const unsigned char* bytes, unsigned size, FMOD_MODE mode, EncodedFacts& facts);
// A tracker module, rendered in stereo at rate. wanted FMOD_SOUND_TYPE_UNKNOWN takes any of the
// four tracker types; another type answers FMOD_ERR_FORMAT unless the module is of that type.
FMOD_RESULT ProbeTracker(const unsigned char* bytes, unsigned size, FMOD_SOUND_TYPE wanted, int rate, EncodedFacts& facts);
// A successful probe keeps its opened module for the reader of the same bytes made next on this
// thread, so a module sound is not parsed twice; a sound's creation drops whatever is left.
void DropProbedTrackerModule();

// A reader over sound.data (the encoded bytes) of an MPEG or tracker sound; null when the bytes
// do not open.
FrameReader* CreateEncodedReader(SoundImpl& sound);
} // namespace audiokit
