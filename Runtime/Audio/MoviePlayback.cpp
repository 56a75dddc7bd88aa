/*
 * Plays an Ogg movie with Theora video and Vorbis audio, read from memory or from a download still
 * in progress. Loading finds the streams and parses their headers; after that Update runs
 * DecodeLoop, which moves bytes through the Ogg sync layer into pages, packets, samples and
 * pictures. Due pictures are converted to ARGB in the texture's image, and sound goes in whole
 * buffers to the audio clip's queue. While sound plays, the movie clock follows what the listener
 * has heard; otherwise it follows a real-time or frame clock. At the end Update rewinds a looping
 * movie, or drains the remaining sound before it stops.
 */
#include "Runtime/Audio/MoviePlayback.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/VideoTexture.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/Networking/WWW.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>

namespace
{
// The five 8.8 fixed-point BT.601 terms per sample value and the clamp of their sums; index of
// the clamp table is the sum plus 384.
struct YUVTables
{
    // The biases already contain the sample offsets: luma 16 gives (4768 - 4768) >> 8 = 0, and
    // chroma 128 leaves 128 >> 8 = 0 in the other four tables, that 128 being half a unit for
    // rounding.
    int yt[256];
    int rv[256];
    int gv[256];
    int gu[256];
    int bu[256];
    // The extreme sums are -19 - 258 = -277 and 278 + 256 = 534, both in blue, so a lookup offset
    // by 384 stays inside the table without a bounds check.
    uint8_t clamp[1024];

    YUVTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            // The shift rounds towards minus infinity: i = 0 gives -4768 >> 8 = -19, not -18. The
            // block converter's arithmetic shifts floor the same way, so both paths give equal
            // pixels.
            yt[i] = (298 * i - 4768) >> 8;
            rv[i] = (409 * i - 52224) >> 8;
            gv[i] = (208 * i - 26496) >> 8;
            gu[i] = (100 * i - 12672) >> 8;
            bu[i] = (516 * i - 65920) >> 8;
        }
        for (int i = 0; i < 1024; ++i)
        {
            const int value = i - 384;
            clamp[i] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
        }
    }
};

// The function-local static is filled on the first call, and the language guarantees that this
// happens once even when several threads arrive together.
const YUVTables& Tables()
{
    static const YUVTables s_Tables;
    return s_Tables;
}

// The three colour bytes of one ARGB32 pixel (alpha untouched).
__attribute__((always_inline)) inline void WritePixel(const int* __restrict yt, const uint8_t* __restrict clamp,
                                                       uint8_t* __restrict out, int luma, int rv, int guv, int bu)
{
    // Here clamp must already point at entry 384 of the table, because the sums used as an index
    // can be negative.
    const int y = yt[luma];
    out[1] = clamp[y + rv];
    out[2] = clamp[y - guv];
    out[3] = clamp[y + bu];
}

// Eight chroma pairs (sixteen pixels of two rows) at once, with the tables' arithmetic exactly in
// 16-bit lanes: each term (a * s + b) >> 8 is split as (a - 256k) * s + b, whose floor / 256 fits
// 16 bits, plus k * s (yt = y + ((42y - 4768) >> 8), rv = v + (153v >>> 8) - 204,
// bu = 2u - 257 + ((4u - 128) >> 8); gv and gu fit as they are). The sums are saturated to bytes
// exactly as the clamp table does; alpha is read back and kept.
struct YUVBlockConverter
{
    const __m128i zero = _mm_setzero_si128();

    __m128i EightWords(const uint8_t* bytes) const
    {
        uint64_t eight;
        std::memcpy(&eight, bytes, sizeof(eight));
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&eight)), zero);
    }
    // 298 is split as 256 + 42 because 298 * 255 does not fit a 16-bit lane. For y = 255 the rest
    // is 10710 - 4768 = 5942, shifted to 23, and 255 + 23 = 278 as in the table.
    static __m128i LumaTerm(__m128i y)
    {
        const __m128i rest = _mm_sub_epi16(_mm_mullo_epi16(y, _mm_set1_epi16(42)), _mm_set1_epi16(4768));
        return _mm_add_epi16(y, _mm_srai_epi16(rest, 8));
    }
    // The pixels passed in must have byte 0 of each 32-bit group zero, since they are ORed over
    // the alpha kept from the target. Neither load nor store needs alignment.
    static void Store(uint8_t* out, __m128i pixels)
    {
        __m128i* target = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(target), _mm_set1_epi32(0xFF)), pixels));
    }

    // Sixteen pixels of one row; each chroma term (one per pair) given twice, for pixels 0-7 and 8-15.
    void Row(const uint8_t* luma, uint8_t* out, const __m128i (&rv)[2], const __m128i (&guv)[2],
             const __m128i (&bu)[2]) const
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
        const __m128i y0 = LumaTerm(_mm_unpacklo_epi8(bytes, zero));
        const __m128i y1 = LumaTerm(_mm_unpackhi_epi8(bytes, zero));
        // The unsigned pack turns negative lanes into 0 and lanes above 255 into 255, which stands
        // in for the clamp table.
        const __m128i r = _mm_packus_epi16(_mm_add_epi16(y0, rv[0]), _mm_add_epi16(y1, rv[1]));
        const __m128i g = _mm_packus_epi16(_mm_sub_epi16(y0, guv[0]), _mm_sub_epi16(y1, guv[1]));
        const __m128i b = _mm_packus_epi16(_mm_add_epi16(y0, bu[0]), _mm_add_epi16(y1, bu[1]));
        // Byte 0 of every pixel is left for alpha, then red, green, blue.
        const __m128i ar0 = _mm_unpacklo_epi8(zero, r), ar1 = _mm_unpackhi_epi8(zero, r);
        const __m128i gb0 = _mm_unpacklo_epi8(g, b), gb1 = _mm_unpackhi_epi8(g, b);
        // Interleaving the (0, r) and (g, b) pairs as 16-bit units gives 0, r, g, b for each
        // pixel, four pixels to a store.
        Store(out, _mm_unpacklo_epi16(ar0, gb0));
        Store(out + 16, _mm_unpackhi_epi16(ar0, gb0));
        Store(out + 32, _mm_unpacklo_epi16(ar1, gb1));
        Store(out + 48, _mm_unpackhi_epi16(ar1, gb1));
    }

    // Reads 16 bytes from each luma row and 8 from each chroma row, and writes 64 bytes at both d0
    // and d1. The caller must make sure that much is left in every row.
    void Block(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0, uint8_t* d1) const
    {
        const __m128i cu = EightWords(u), cv = EightWords(v);
        // The product reaches 153 * 255 = 39015, beyond a signed lane, so the shift has to be the
        // logical one. For v = 255 the term is 255 + 152 - 204 = 203.
        const __m128i rv = _mm_add_epi16(_mm_add_epi16(cv, _mm_srli_epi16(_mm_mullo_epi16(cv, _mm_set1_epi16(153)), 8)),
                                         _mm_set1_epi16(-204));
        // 208 * 255 = 53040 wraps in a signed lane, but subtracting 26496 wraps it back to the
        // true 26544, so the arithmetic shift still gives the table's 103.
        const __m128i gv = _mm_srai_epi16(_mm_sub_epi16(_mm_mullo_epi16(cv, _mm_set1_epi16(208)), _mm_set1_epi16(26496)), 8);
        const __m128i gu = _mm_srai_epi16(_mm_sub_epi16(_mm_mullo_epi16(cu, _mm_set1_epi16(100)), _mm_set1_epi16(12672)), 8);
        const __m128i guv = _mm_add_epi16(gu, gv);
        const __m128i bu = _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(cu, cu), _mm_set1_epi16(257)),
                                         _mm_srai_epi16(_mm_sub_epi16(_mm_slli_epi16(cu, 2), _mm_set1_epi16(128)), 8));
        // Each pair's terms serve its two pixels.
        const __m128i rvs[2] = {_mm_unpacklo_epi16(rv, rv), _mm_unpackhi_epi16(rv, rv)};
        const __m128i guvs[2] = {_mm_unpacklo_epi16(guv, guv), _mm_unpackhi_epi16(guv, guv)};
        const __m128i bus[2] = {_mm_unpacklo_epi16(bu, bu), _mm_unpackhi_epi16(bu, bu)};
        Row(y0, d0, rvs, guvs, bus);
        Row(y1, d1, rvs, guvs, bus);
    }
};

// Counts from the first call rather than from program start, so only differences between two
// results mean anything.
double MonotonicSeconds()
{
    static const uint64_t s_Start = GetTimeSinceStartupTicks();
    return double(TicksToNanoseconds(GetTimeSinceStartupTicks() - s_Start)) * 1e-9;
}

// Holds the replaceable clock behind one accessor; a null source makes Realtime fall back to
// MonotonicSeconds.
MovieRealtimeSource& RealtimeSource()
{
    static MovieRealtimeSource s_Source = nullptr;
    return s_Source;
}

double Realtime()
{
    const MovieRealtimeSource source = RealtimeSource();
    return source != nullptr ? source() : MonotonicSeconds();
}

double FrameTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

int CaptureFramerate()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCaptureFramerate() : 0;
}

// Ogg offsets here are ints, so a download larger than INT_MAX bytes is read only up to that limit
// instead of turning negative.
int ClampSize(size_t size)
{
    return size > size_t(INT_MAX) ? INT_MAX : static_cast<int>(size);
}
} // namespace

void SetMovieRealtimeSource(MovieRealtimeSource source)
{
    RealtimeSource() = source;
}

// Filling the tables ahead of time spares the first converted frame that cost. Leaving the call
// out is harmless, because the conversion reaches them through the same accessor.
void InitYUVToRGBTables()
{
    (void)Tables();
}

// Writes the picture upside down into a four-byte-per-pixel image and leaves alpha as it was.
// Missing planes, negative offsets or an empty visible area make it return without touching the
// image.
void ConvertYUVFrameToImage(const YUVFrame& frame, uint8_t* image, int imageWidth, int imageHeight, int rowBytes)
{
    if (image == nullptr || frame.y == nullptr || frame.u == nullptr || frame.v == nullptr || frame.yPlaneHeight <= 0 ||
        frame.uvPlaneHeight <= 0 || frame.offsetX < 0 || frame.offsetY < 0)
        return;
    const YUVTables& t = Tables();
    // What the image and the planes can hold; the stream's picture size is not trusted beyond them.
    const int width = std::min({frame.width, imageWidth, frame.yStride - frame.offsetX});
    const int height = std::min(frame.height, imageHeight);
    const int uvLimit = frame.uvStride - frame.offsetX / 2;
    // An odd width still needs a chroma sample for its last column: 35 pixels take 18 samples,
    // hence the rounding up.
    if (width <= 0 || height <= 0 || uvLimit < (width + 1) / 2)
        return;
    const int pairs = width / 2;
    // Indexed by the sum of the terms: -384 .. 639.
    const uint8_t* const clamp = t.clamp + 384;
    const YUVBlockConverter block;
    for (int y = 0; y < height; y += 2)
    {
        // Rows past the end of a plane repeat its last row: with six luma rows and no offset, y =
        // 6 reads row 5 for both lines. This keeps every read inside the planes.
        const int lumaRow0 = std::min(y + frame.offsetY, frame.yPlaneHeight - 1);
        const int lumaRow1 = std::min(y + 1 + frame.offsetY, frame.yPlaneHeight - 1);
        const int chromaRow = std::min(y / 2 + frame.offsetY / 2, frame.uvPlaneHeight - 1);
        const uint8_t* y0 = frame.y + ptrdiff_t(lumaRow0) * frame.yStride + frame.offsetX;
        const uint8_t* y1 = frame.y + ptrdiff_t(lumaRow1) * frame.yStride + frame.offsetX;
        const ptrdiff_t chroma = ptrdiff_t(chromaRow) * frame.uvStride + frame.offsetX / 2;
        const uint8_t* u = frame.u + chroma;
        const uint8_t* v = frame.v + chroma;
        // Bottom row first: picture row y is image row (height - 1 - y); the second row of an odd
        // last pair is the spare row before the image.
        uint8_t* d0 = image + ptrdiff_t(imageHeight - 1 - y) * rowBytes;
        // With an image and picture 5 rows high, y = 4 puts d0 on image row 0 and d1 one row
        // before it. That row is written too, so the buffer's owner has to provide it.
        uint8_t* d1 = d0 - rowBytes;
        int pair = 0;
        // A width of 35 has 17 pairs: two blocks cover 32 pixels, the scalar loop takes one pair,
        // and the odd column is handled last. The fixed-size loads and stores therefore stay
        // within the row.
        for (; pair + 8 <= pairs; pair += 8)
        {
            block.Block(y0, y1, u + pair, v + pair, d0, d1);
            y0 += 16;
            y1 += 16;
            d0 += 64;
            d1 += 64;
        }
        for (; pair < pairs; ++pair)
        {
            const int cu = u[pair];
            const int cv = v[pair];
            const int rv = t.rv[cv];
            const int guv = t.gu[cu] + t.gv[cv];
            const int bu = t.bu[cu];
            const int l00 = y0[0], l01 = y0[1], l10 = y1[0], l11 = y1[1];
            WritePixel(t.yt, clamp, d0, l00, rv, guv, bu);
            WritePixel(t.yt, clamp, d0 + 4, l01, rv, guv, bu);
            WritePixel(t.yt, clamp, d1, l10, rv, guv, bu);
            WritePixel(t.yt, clamp, d1 + 4, l11, rv, guv, bu);
            y0 += 2;
            y1 += 2;
            d0 += 8;
            d1 += 8;
        }
        if (width & 1)
        {
            // The unpaired last column: one pixel per row, inside the row.
            const int rv = t.rv[v[pairs]];
            const int guv = t.gu[u[pairs]] + t.gv[v[pairs]];
            const int bu = t.bu[u[pairs]];
            WritePixel(t.yt, clamp, d0, y0[0], rv, guv, bu);
            WritePixel(t.yt, clamp, d1, y1[0], rv, guv, bu);
        }
    }
}

// Scales by 32767 and rounds to nearest, so 1.0 gives 32767, 0.5 gives 16384 and -1.0 gives
// -32767. Louder samples saturate instead of wrapping.
int16_t MoviePlayback::ConvertSample(float sample)
{
    const float value = std::floor(sample * 32767.0f + 0.5f);
    // The comparison is negated so that NaN, for which every comparison is false, also ends here
    // and does not reach the integer cast.
    if (!(value > -32768.0f))
        return -32768;
    if (value > 32767.0f)
        return 32767;
    return static_cast<int16_t>(value);
}

MoviePlayback::MoviePlayback()
{
    m_AudioBuffer = static_cast<int16_t*>(AllocateWithLabel(kAudioBufferSize, kMemAudioData, 16, __FILE__, __LINE__));
    ogg_sync_init(&m_Sync);
}

MoviePlayback::~MoviePlayback()
{
    // Cleanup comes first because it ends a drain and detaches the clip while the channel, clip
    // and decoder state are all still usable.
    Cleanup();
    FreeWithLabel(m_AudioBuffer, kMemAudioData);
    ogg_sync_clear(&m_Sync);
    if (m_Download != nullptr)
        m_Download->Release();
    m_Channel.Release();
}

// Copies the next chunk of the source into the sync layer and returns its size, or 0 at the end,
// without data or on a failed allocation. For a download, m_Data is valid only under the
// partial-data lock, so callers hold it.
int MoviePlayback::ReadSourceBytes()
{
    if (m_Data == nullptr || m_ReadPosition >= m_Size)
        return 0;
    char* buffer = ogg_sync_buffer(&m_Sync, kReadChunk);
    if (buffer == nullptr)
        return 0;
    const int count = std::min(kReadChunk, m_Size - m_ReadPosition);
    std::memcpy(buffer, m_Data + m_ReadPosition, size_t(count));
    ogg_sync_wrote(&m_Sync, count);
    m_ReadPosition += count;
    return count;
}

// A page is offered to both streams because ogg_stream_pagein refuses a page whose serial number
// is not its own; that refusal does the routing.
void MoviePlayback::QueuePage(const ogg_page& page)
{
    ogg_page copy = page;
    if (m_VideoFound)
        ogg_stream_pagein(&m_VideoStream, &copy);
    if (m_AudioFound)
        ogg_stream_pagein(&m_AudioStream, &copy);
}

// Parses a movie from the start and resets playback state. The data is not copied, so it must stay
// alive while the movie is used. The channel's byte counts are left alone, which lets a looping
// movie continue on the same channel.
bool MoviePlayback::LoadMovieData(const uint8_t* data, int size)
{
    FinishEnd();
    Unload();
    if (data == nullptr)
    {
        ErrorString("MoviePlayback::LoadMovieData got NULL!");
        return false;
    }
    theora_info_init(&m_TheoraInfo);
    theora_comment_init(&m_TheoraComment);
    vorbis_info_init(&m_VorbisInfo);
    vorbis_comment_init(&m_VorbisComment);
    m_Data = data;
    m_Size = std::max(size, 0);
    // Set as soon as the four info and comment structures exist, so that every failure below can
    // rely on Unload to release them.
    m_Loaded = true;
    m_ReadPosition = 0;
    // Bytes left from an earlier, failed parse would be read as the start of this one.
    ogg_sync_reset(&m_Sync);

    int theoraHeaders = 0;
    int vorbisHeaders = 0;
    ogg_packet packet;
    bool discovering = true;
    while (discovering)
    {
        if (ReadSourceBytes() == 0)
        {
            Unload();
            return false;
        }
        while (ogg_sync_pageout(&m_Sync, &m_Page) > 0)
        {
            // The pages that open the logical streams all come before any other page, so the first
            // page of another kind ends the search. It already carries stream data and is queued,
            // not dropped.
            if (!ogg_page_bos(&m_Page))
            {
                QueuePage(m_Page);
                discovering = false;
                break;
            }
            ogg_stream_state test;
            if (ogg_stream_init(&test, ogg_page_serialno(&m_Page)) != 0)
            {
                Unload();
                return false;
            }
            if (ogg_stream_pagein(&test, &m_Page) != 0 || ogg_stream_packetout(&test, &packet) != 1)
            {
                ogg_stream_clear(&test);
                Unload();
                return false;
            }
            if (!m_VideoFound && theora_decode_header(&m_TheoraInfo, &m_TheoraComment, &packet) >= 0)
            {
                // The struct copy hands over the buffers that test owns, so test must not be
                // cleared on this path. Only the first stream of each codec is kept; others are
                // cleared below.
                m_VideoStream = test;
                m_VideoFound = true;
                theoraHeaders = 1;
            }
            else if (!m_AudioFound && vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) >= 0)
            {
                m_AudioStream = test;
                m_AudioFound = true;
                vorbisHeaders = 1;
            }
            else
                ogg_stream_clear(&test);
        }
    }

    // Each codec has three header packets, and the opening page supplied the first. Packets are
    // taken until a stream runs dry, then one more page or chunk is fetched.
    while ((m_VideoFound && theoraHeaders < 3) || (m_AudioFound && vorbisHeaders < 3))
    {
        while (m_VideoFound && theoraHeaders < 3)
        {
            const int result = ogg_stream_packetout(&m_VideoStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || theora_decode_header(&m_TheoraInfo, &m_TheoraComment, &packet) < 0)
            {
                PrintToConsole("Error parsing Theora stream headers; corrupt stream?\n");
                Unload();
                return false;
            }
            ++theoraHeaders;
        }
        while (m_AudioFound && vorbisHeaders < 3)
        {
            const int result = ogg_stream_packetout(&m_AudioStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) < 0)
            {
                PrintToConsole("Error parsing Vorbis stream headers; corrupt stream?\n");
                Unload();
                return false;
            }
            ++vorbisHeaders;
        }
        // Checked again before fetching: when the last header was on the final page, asking for
        // more would hit the end of the data and fail a complete movie.
        if (!((m_VideoFound && theoraHeaders < 3) || (m_AudioFound && vorbisHeaders < 3)))
            break;
        if (ogg_sync_pageout(&m_Sync, &m_Page) > 0)
            QueuePage(m_Page);
        else if (ReadSourceBytes() == 0)
        {
            std::fputs("End of file while searching for codec headers.\n", stderr);
            Unload();
            return false;
        }
    }

    if (m_VideoFound)
    {
        // A decoder that refuses the parsed headers has no state to clear later.
        if (theora_decode_init(&m_TheoraState, &m_TheoraInfo) != 0)
        {
            PrintToConsole("Error parsing Theora stream headers; corrupt stream?\n");
            Unload();
            return false;
        }
        if (char* value = theora_comment_query(&m_TheoraComment, const_cast<char*>("DURATION"), 0))
            std::sscanf(value, "%f", &m_Duration);
        m_VideoReady = true;
    }
    else
    {
        theora_info_clear(&m_TheoraInfo);
        theora_comment_clear(&m_TheoraComment);
        theora_info_init(&m_TheoraInfo);
        theora_comment_init(&m_TheoraComment);
    }

    if (m_AudioFound)
    {
        if (m_VorbisInfo.channels <= 0 || vorbis_synthesis_init(&m_VorbisDSP, &m_VorbisInfo) != 0)
        {
            PrintToConsole("Error parsing Vorbis stream headers; corrupt stream?\n");
            Unload();
            return false;
        }
        vorbis_block_init(&m_VorbisDSP, &m_VorbisBlock);
        for (int i = 0; i < m_VorbisComment.comments; ++i)
        {
            const char* comment = m_VorbisComment.user_comments[i];
            if (comment != nullptr && std::strncmp(comment, "DURATION=", 9) == 0)
            {
                // This runs after the Theora comment was read, so a DURATION in the audio stream
                // replaces the video's. Text that is not a number leaves the previous value.
                std::sscanf(comment + 9, "%f", &m_Duration);
                break;
            }
        }
        m_AudioReady = true;
        // Rounds the buffer down to whole sample frames. Six channels need 12 bytes a frame, so a
        // 1000-byte buffer would hold 83 frames, or 996 bytes. DecodeLoop depends on this to fill
        // the buffer exactly to its capacity.
        const int frameBytes = 2 * m_VorbisInfo.channels;
        m_AudioCapacity = frameBytes * (kAudioBufferSize / frameBytes);
    }
    else
    {
        vorbis_comment_clear(&m_VorbisComment);
        vorbis_info_clear(&m_VorbisInfo);
        vorbis_info_init(&m_VorbisInfo);
        vorbis_comment_init(&m_VorbisComment);
        m_AudioCapacity = 0;
    }

    m_Started = false;
    m_FrameReady = false;
    m_AudioBufferReady = false;
    m_EndOfData = false;
    m_AudioFill = 0;
    m_AudioGranule = -1;
    m_FrameTime = 0.0;
    m_LastTime = 0.0;
    m_AudioDecodeTime = 0.0;
    // Until the first samples are decoded, a full queue is assumed to lie ahead of the listener.
    m_AheadBytes = double(LegacyClipData::kQueueLimit);

    if (m_AudioClip != nullptr && m_AudioReady && m_VorbisInfo.channels > 0)
    {
        // A clip that is not ready is set up from the parsed headers, and its readiness becomes
        // the result. A false here, unlike the earlier failures, comes without an Unload.
        if (!m_AudioClip->IsReadyToPlay())
        {
            m_AudioClip->InitMovieStream(this);
            return m_AudioClip->IsReadyToPlay();
        }
    }
    return true;
}

// Takes a reference on the new download before dropping the old, so passing the same object again
// cannot destroy it. The download is kept even when false is returned for too few bytes, and the
// call can be repeated as more arrive.
bool MoviePlayback::LoadFromWWW(WWW* download)
{
    if (download != nullptr)
        download->AddRef();
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = download;
    if (download == nullptr)
        return false;
    download->LockPartialData();
    if (download->GetPartialSize() < size_t(kMinimumDownloadBytes))
    {
        download->UnlockPartialData();
        return false;
    }
    const bool loaded = LoadMovieData(download->GetPartialData(), ClampSize(download->GetPartialSize()));
    download->UnlockPartialData();
    return loaded;
}

// Does nothing when no movie is loaded, so repeated calls are fine. Decoder states are cleared
// before the info structures they were built from. m_Data and m_Size are kept on purpose: Rewind
// loads from them again.
void MoviePlayback::Unload()
{
    if (!m_Loaded)
        return;
    if (m_AudioReady)
    {
        vorbis_block_clear(&m_VorbisBlock);
        vorbis_dsp_clear(&m_VorbisDSP);
    }
    if (m_AudioFound)
        ogg_stream_clear(&m_AudioStream);
    if (m_VideoReady)
        theora_clear(&m_TheoraState);
    if (m_VideoFound)
        ogg_stream_clear(&m_VideoStream);
    vorbis_comment_clear(&m_VorbisComment);
    vorbis_info_clear(&m_VorbisInfo);
    theora_comment_clear(&m_TheoraComment);
    theora_info_clear(&m_TheoraInfo);
    m_Loaded = false;
    m_AudioFound = false;
    m_VideoFound = false;
    m_AudioReady = false;
    m_VideoReady = false;
}

void MoviePlayback::Cleanup()
{
    FinishEnd();
    Unload();
    // The clip's back pointer is cleared only if it still names this movie; another movie may have
    // taken the clip over.
    if (m_AudioClip != nullptr && m_AudioClip->GetLegacyData() != nullptr && m_AudioClip->GetMoviePlayback() == this)
        m_AudioClip->SetMoviePlayback(nullptr);
    m_AudioClip = nullptr;
}

void MoviePlayback::Play()
{
    m_IsPlaying = true;
    if (m_AudioClip != nullptr && m_Channel.IsValid())
        m_Channel->SetPaused(false);
}

void MoviePlayback::Pause()
{
    m_IsPlaying = false;
    if (m_Channel.IsValid())
        m_Channel->SetPaused(true);
}

// The channel is given up, not just paused, so playing with sound again needs a new
// SetAudioChannel. A drain in progress is ended by the load inside Rewind.
void MoviePlayback::Stop()
{
    m_IsPlaying = false;
    if (m_Channel.IsValid())
    {
        m_Channel->Stop();
        m_Channel.Release();
    }
    if (m_AudioClip != nullptr)
        m_AudioClip->ClearQueue();
    ForgetChannelCount();
    Rewind();
}

void MoviePlayback::Rewind()
{
    Unload();
    ogg_sync_reset(&m_Sync);
    // A download's buffer may have moved or grown since the last lock, so pointer and size are
    // fetched again and stay locked while the headers are parsed.
    if (m_Download != nullptr)
    {
        m_Download->LockPartialData();
        m_Data = m_Download->GetPartialData();
        m_Size = ClampSize(m_Download->GetPartialSize());
    }
    LoadMovieData(m_Data, m_Size);
    if (m_Download != nullptr)
        m_Download->UnlockPartialData();
    m_StartTime = FrameTime();
}

// Loading resets m_AudioFill but does not touch the samples, so restoring the count is enough to
// keep them. The restore is skipped if the capacity changed, since the frame layout would then
// differ.
void MoviePlayback::RewindForNextPass()
{
    // Dropped here, the pass would lose up to a buffer of its sound at every seam.
    const int kept = m_AudioFill;
    const int capacity = m_AudioCapacity;
    Rewind();
    if (m_AudioReady && m_AudioCapacity == capacity && kept > 0 && kept <= capacity)
    {
        m_AudioFill = kept;
        m_AudioBufferReady = kept == capacity;
    }
}

void MoviePlayback::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel.IsValid())
        m_Channel->SetLoop(loop);
}

void MoviePlayback::SetAudioClip(AudioClip* clip)
{
    // A drain has to end before the clip is exchanged, because FinishEnd empties the queue of the
    // clip it still belongs to.
    FinishEnd();
    m_AudioClip = clip;
    if (clip != nullptr)
        clip->SetMoviePlayback(this);
}

void MoviePlayback::SetAudioChannel(const SoundChannel& channel)
{
    // A source hands over a new channel only after stopping its old one: a drain has nothing left
    // to play.
    FinishEnd();
    m_Channel = channel;
    ForgetChannelCount();
    if (m_Channel.IsValid())
        m_Channel->SetLoop(m_Loop);
}

// A base of -1 marks the count as not begun. It must be dropped whenever the channel changes or
// the queue is emptied, as old positions say nothing about the new sound.
void MoviePlayback::ForgetChannelCount()
{
    m_HandedBytes = 0;
    m_PlayedBase = -1;
}

// Needs a valid channel, and has to run before the first buffer is queued, or that buffer would be
// counted twice.
void MoviePlayback::BeginChannelCount()
{
    // The channel plays what its queue already holds before anything handed over from now.
    LegacyClipData* legacy = m_AudioClip != nullptr ? m_AudioClip->GetLegacyData() : nullptr;
    m_PlayedBase = int64_t(m_Channel->GetPositionPCM());
    m_HandedBytes = legacy != nullptr ? int64_t(legacy->QueuedBytes()) : 0;
}

// Estimates the decoded sound not yet heard, in bytes. With 40000 bytes handed over, 5000 stereo
// frames played (20000 bytes) and 1000 in the local buffer, the answer is 21000. Before counting
// begins, only the buffer and the queue are known.
int64_t MoviePlayback::BytesAheadOfListener()
{
    LegacyClipData* legacy = m_AudioClip != nullptr ? m_AudioClip->GetLegacyData() : nullptr;
    if (m_PlayedBase < 0 || !m_Channel.IsValid())
        return int64_t(m_AudioFill) + (legacy != nullptr ? int64_t(legacy->QueuedBytes()) : 0);
    // Every byte handed over is either still queued, read by the channel and waiting, or played;
    // the position counts the played frames (unsigned, so a wrapped position still subtracts).
    const uint32_t played = uint32_t(m_Channel->GetPositionPCM()) - uint32_t(m_PlayedBase);
    const int64_t playedBytes = int64_t(played) * 2 * m_VorbisInfo.channels;
    return int64_t(m_AudioFill) + std::max<int64_t>(0, m_HandedBytes - playedBytes);
}

int MoviePlayback::GetMovieWidth() const
{
    return m_VideoReady ? int(m_TheoraInfo.frame_width) : 0;
}

int MoviePlayback::GetMovieHeight() const
{
    return m_VideoReady ? int(m_TheoraInfo.frame_height) : 0;
}

int MoviePlayback::GetMovieAudioRate() const
{
    return m_AudioReady ? int(m_VorbisInfo.rate) : 0;
}

int MoviePlayback::GetMovieAudioChannelCount() const
{
    return m_AudioReady ? m_VorbisInfo.channels : 0;
}

// A Theora target of 0 counts as 500000, and audio uses its nominal rate, or else its upper one.
// No video target and a nominal 128000 give 628000.
int MoviePlayback::GetMovieBitrate() const
{
    // The stream's own numbers: summed wide so hostile headers cannot overflow.
    int64_t bitrate = 0;
    if (m_VideoReady)
        bitrate += m_TheoraInfo.target_bitrate != 0 ? int64_t(m_TheoraInfo.target_bitrate) : 500000;
    if (m_AudioReady)
    {
        if (m_VorbisInfo.bitrate_nominal > 0)
            bitrate += m_VorbisInfo.bitrate_nominal;
        else if (m_VorbisInfo.bitrate_upper > 0)
            bitrate += m_VorbisInfo.bitrate_upper;
    }
    return int(std::clamp<int64_t>(bitrate, INT_MIN, INT_MAX));
}

bool MoviePlayback::AudioIsPlaying() const
{
    return m_AudioClip != nullptr && m_Channel.IsValid() && m_Channel->isPlaying();
}

// Returns the movie position in seconds and remembers it, so calls have side effects. With sound,
// a granule of 88200 at 44100 Hz is 2.0 s; 88200 stereo bytes ahead take off 0.5 s, and 0.1 s
// since the decode gives 1.6.
double MoviePlayback::GetMovieTime(bool audioPlaying)
{
    double result;
    if (m_AudioReady && audioPlaying)
    {
        if (!m_Started)
            result = 0.0;
        else
        {
            const double rate = double(m_VorbisInfo.rate);
            const double channels = double(m_VorbisInfo.channels);
            // The decoded position less what lay ahead of the listener at that decode, moved on by
            // the time since. A full queue's worth would be wrong by whatever the channel has
            // read ahead and the queue's actual fill (a third of a second and more).
            result = (Realtime() - m_StartTime) - m_AudioDecodeTime +
                     std::max(0.0, double(m_AudioGranule) / rate) - m_AheadBytes / (channels * rate * 2.0);
        }
    }
    else
    {
        const double now = CaptureFramerate() > 0 ? FrameTime() : Realtime();
        result = now - m_StartTime;
        // A hitch moves the clock by 0.1 s at most; a clock that would run backwards (a start
        // time reset ahead of the last answer) holds still instead of jumping forward.
        if (result > m_LastTime + 0.1)
        {
            // Moves the start time rather than only the answer, so the excess is gone for good.
            // After 5.0, a raw 7.0 shifts the start by 1.9 and returns 5.1. This also absorbs a
            // start time taken from the other clock. The limit applies per call.
            m_StartTime += result - m_LastTime - 0.1;
            result = m_LastTime + 0.1;
        }
        else if (result < m_LastTime)
        {
            m_StartTime += result - m_LastTime;
            result = m_LastTime;
        }
    }
    m_LastTime = result;
    return result;
}

void MoviePlayback::StopChannelAndClearQueue()
{
    if (!m_Channel.IsValid())
        return;
    m_Channel->Stop();
    m_Channel.Release();
    if (m_AudioClip != nullptr)
        m_AudioClip->ClearQueue();
    ForgetChannelCount();
}

// Prepares the end of a movie whose sound is still playing. False means there is nothing to wait
// for, and Update then stops at once.
bool MoviePlayback::BeginDrain()
{
    if (!m_AudioReady || !AudioIsPlaying() || m_AudioClip->GetLegacyData() == nullptr)
        return false;
    if (m_PlayedBase < 0)
        BeginChannelCount();
    // The last, partial buffer is movie too: it goes over as a whole buffer padded with silence.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(m_AudioBuffer);
    std::memset(bytes + m_AudioFill, 0, size_t(m_AudioCapacity - m_AudioFill));
    // Taken before the fill is raised to capacity, so the padding does not count as movie: 60000
    // bytes handed over and 3000 in the buffer end at 63000, which is 15750 stereo frames.
    m_DrainEndBytes = m_HandedBytes + m_AudioFill;
    m_AudioFill = m_AudioCapacity;
    m_AudioBufferReady = true;
    m_Draining = true;
    return true;
}

// Returns true once the drain is over. A refused buffer stays as it is and is offered again on the
// next Update; a paused movie makes no progress, because Update returns before this.
bool MoviePlayback::DrainStep()
{
    // Stopped by its source (or gone): nothing more will be heard.
    if (!AudioIsPlaying())
        return true;
    if (m_AudioClip->QueueAudioData(m_AudioBuffer, size_t(m_AudioCapacity)))
    {
        m_HandedBytes += m_AudioCapacity;
        // Past the movie's last byte only silence follows: the channel reads whole blocks and
        // waits for a block the queue cannot fill, so the last of the sound would never play.
        std::memset(m_AudioBuffer, 0, size_t(m_AudioCapacity));
    }
    const uint32_t played = uint32_t(m_Channel->GetPositionPCM()) - uint32_t(m_PlayedBase);
    return int64_t(played) * 2 * m_VorbisInfo.channels >= m_DrainEndBytes;
}

// Ends a drain and leaves the movie stopped; without a drain it does nothing, so callers may use
// it unconditionally before changing the clip, the channel or the data.
void MoviePlayback::FinishEnd()
{
    if (!m_Draining)
        return;
    m_Draining = false;
    m_IsPlaying = false;
    StopChannelAndClearQueue();
    // The silence handed after the sound goes too, whether or not the channel is still there.
    if (m_AudioClip != nullptr && m_AudioClip->GetLegacyData() != nullptr)
        m_AudioClip->ClearQueue();
    ForgetChannelCount();
    m_AudioFill = 0;
    m_AudioBufferReady = false;
}

// Decodes until a picture has come due, until nothing more is needed for now, or until the
// available bytes run out. True means a picture was consumed. Whether sound is playing is sampled
// once, so a whole call works with one choice of clock.
bool MoviePlayback::DecodeLoop()
{
    const bool audioPlaying = AudioIsPlaying();
    bool frameDone = false;
    ogg_packet packet;
    for (;;)
    {
        while (m_AudioReady && audioPlaying && !m_AudioBufferReady)
        {
            float** pcm = nullptr;
            const int available = vorbis_synthesis_pcmout(&m_VorbisDSP, &pcm);
            if (available > 0)
            {
                const int channels = m_VorbisInfo.channels;
                // Takes no more frames than the buffer has room for. The rest stay in the decoder,
                // since vorbis_synthesis_read is told only what was used.
                const int frames = std::min(available, ((m_AudioCapacity - m_AudioFill) / 2) / channels);
                int16_t* out = m_AudioBuffer + m_AudioFill / 2;
                for (int i = 0; i < frames; ++i)
                    for (int c = 0; c < channels; ++c)
                        *out++ = ConvertSample(pcm[c][i]);
                vorbis_synthesis_read(&m_VorbisDSP, frames);
                m_AudioFill += channels * frames * 2;
                if (m_AudioFill == m_AudioCapacity)
                    m_AudioBufferReady = true;
                // The decoder's position is that of its last decoded sample, so samples not taken
                // are subtracted: position 10000 with 1024 available and 600 taken gives 9576.
                // Without a known position the frames are simply counted.
                if (m_VorbisDSP.granulepos >= 0)
                    m_AudioGranule = m_VorbisDSP.granulepos - available + frames;
                else
                    m_AudioGranule += frames;
                // These two values belong with the granule just stored; GetMovieTime combines all
                // three, so they must be updated together.
                m_AudioDecodeTime = Realtime() - m_StartTime;
                m_AheadBytes = double(BytesAheadOfListener());
            }
            else if (ogg_stream_packetout(&m_AudioStream, &packet) > 0)
            {
                if (vorbis_synthesis(&m_VorbisBlock, &packet) == 0)
                    vorbis_synthesis_blockin(&m_VorbisDSP, &m_VorbisBlock);
            }
            else
                break;
        }

        while (m_VideoReady && !m_FrameReady)
        {
            if (ogg_stream_packetout(&m_VideoStream, &packet) <= 0)
                break;
            // Late pictures are still decoded, because later ones are built on them, but they are
            // not marked ready. The loop thus catches up to the first picture that is not behind
            // the clock.
            const int result = theora_decode_packetin(&m_TheoraState, &packet);
            m_FrameTime = theora_granule_time(&m_TheoraState, m_TheoraState.granulepos);
            if (result == 0 && m_FrameTime >= GetMovieTime(audioPlaying))
                m_FrameReady = true;
        }

        const bool audioFullAndPlaying = m_AudioReady && audioPlaying && m_AudioBufferReady;
        if (!m_FrameReady && !audioFullAndPlaying && m_ReadPosition >= m_Size)
        {
            // Pages the header search left in the sync layer are still movie: the end comes only
            // once they are taken too (a movie shorter than one read would end unplayed).
            bool taken = false;
            while (ogg_sync_pageout(&m_Sync, &m_Page) > 0)
            {
                QueuePage(m_Page);
                taken = true;
            }
            if (!taken)
            {
                // For a download this means only that the bytes received so far are used up.
                // Update also asks whether it is finished, and new pages clear the flag.
                m_EndOfData = true;
                return false;
            }
            continue;
        }
        const bool audioWants = m_AudioReady && audioPlaying && !m_AudioBufferReady;
        if ((!m_FrameReady && m_VideoReady) || audioWants)
        {
            // A started movie whose bytes are all read waits for its frame in a later call; looping
            // here would spin until the frame is due.
            if (m_Started && m_ReadPosition >= m_Size && !frameDone && m_FrameReady &&
                GetMovieTime(audioPlaying) < m_FrameTime)
                return false;
            ReadSourceBytes();
            while (ogg_sync_pageout(&m_Sync, &m_Page) > 0)
            {
                QueuePage(m_Page);
                m_EndOfData = false;
            }
        }

        if (m_Started)
        {
            if (m_AudioReady && audioPlaying && m_AudioBufferReady)
            {
                // Counting starts just before the first handover, so sound already in the queue is
                // included once. If the queue is full, the buffer stays ready and is offered again
                // on the next pass.
                if (m_PlayedBase < 0 && m_Channel.IsValid())
                    BeginChannelCount();
                if (m_AudioClip->QueueAudioData(m_AudioBuffer, size_t(m_AudioCapacity)))
                {
                    m_HandedBytes += m_AudioCapacity;
                    m_AudioFill = 0;
                    m_AudioBufferReady = false;
                }
            }
            if (m_FrameReady && GetMovieTime(audioPlaying) >= m_FrameTime)
            {
                yuv_buffer yuv;
                uint8_t* image = m_Texture != nullptr ? m_Texture->GetImageBuffer() : nullptr;
                if (image != nullptr && theora_decode_YUVout(&m_TheoraState, &yuv) == 0)
                {
                    YUVFrame frame;
                    frame.y = yuv.y;
                    frame.u = yuv.u;
                    frame.v = yuv.v;
                    // The legacy info's frame size is the picture's (width and height are the
                    // coded size, whole macroblocks).
                    frame.width = int(m_TheoraInfo.frame_width);
                    frame.height = int(m_TheoraInfo.frame_height);
                    frame.yStride = yuv.y_stride;
                    frame.uvStride = yuv.uv_stride;
                    frame.offsetX = int(m_TheoraInfo.offset_x);
                    frame.offsetY = int(m_TheoraInfo.offset_y);
                    frame.yPlaneHeight = yuv.y_height;
                    frame.uvPlaneHeight = yuv.uv_height;
                    const int width = m_Texture->GetDataWidth();
                    const int64_t rowBytes = GetRowBytesFromWidthAndFormat(width, m_Texture->GetBufferTextureFormat());
                    ConvertYUVFrameToImage(frame, image, width, m_Texture->GetDataHeight(), int(rowBytes));
                }
                // The picture counts as done even without a texture or after a failed conversion,
                // so the movie keeps advancing.
                frameDone = true;
                m_FrameReady = false;
            }
        }

        if (!m_Started)
        {
            const bool videoSatisfied = !m_VideoReady || m_FrameReady;
            const bool audioSatisfied = !m_AudioReady || !audioPlaying || m_AudioBufferReady;
            // The clock starts when the first picture and the first sound buffer are both ready,
            // so the time spent decoding them is not counted as movie time. If the bytes run out
            // first, it starts with what there is.
            if ((videoSatisfied && audioSatisfied) || m_ReadPosition >= m_Size)
            {
                m_StartTime = Realtime();
                m_Started = true;
            }
        }

        if (frameDone)
            return true;
        if (m_Started)
        {
            const bool audioNeeds = m_AudioReady && audioPlaying && !m_AudioBufferReady;
            const bool videoNeeds = m_VideoReady && !m_FrameReady;
            // A picture waiting for its time and a full sound buffer are enough; the rest is left
            // to the next Update.
            if (!audioNeeds && !videoNeeds)
                return false;
        }
    }
}

// Advances the movie and returns true when a picture was consumed and the texture has an image
// buffer. Does nothing unless playing with at least one usable stream.
bool MoviePlayback::Update()
{
    if (!m_IsPlaying || !(m_VideoReady || m_AudioReady))
        return false;
    if (m_Draining)
    {
        // The picture is done; the movie plays on until its sound has been heard.
        if (DrainStep())
            FinishEnd();
        return false;
    }
    if (m_Download != nullptr)
    {
        m_Download->LockPartialData();
        m_Data = m_Download->GetPartialData();
        m_Size = ClampSize(m_Download->GetPartialSize());
    }
    const bool produced = DecodeLoop() && m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr;
    bool ended;
    if (m_Download != nullptr)
    {
        // Unlocked before the end is handled, because a rewind takes the same lock itself.
        m_Download->UnlockPartialData();
        ended = m_EndOfData && m_Download->IsDone();
    }
    else
        ended = m_EndOfData;
    if (ended)
    {
        // A looping movie keeps its channel and play state, so the next Update decodes from the
        // start. If the reload fails, neither stream is ready and later calls return early.
        if (m_Loop)
            RewindForNextPass();
        else if (BeginDrain())
        {
            // Up to the queue's and the channel's worth of sound is still to be heard: the
            // channel is stopped only once it has played it.
            if (DrainStep())
                FinishEnd();
        }
        else
        {
            m_IsPlaying = false;
            StopChannelAndClearQueue();
        }
    }
    return produced;
}
