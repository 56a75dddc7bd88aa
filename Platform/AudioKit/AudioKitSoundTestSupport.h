/*
 * Builds sound data in memory, so a test knows each value a reader should give back. Numbers go
 * out low byte first through one helper, the PCM encoder packs samples with it, and the WAV writer
 * puts a 44-byte header before that encoder's output. The Ogg writer stands apart: it synthesizes
 * its own tone and takes it through libvorbisenc and libogg in the order they require. Calls share
 * no state, and the caller owns the returned vector.
 */
#pragma once
// Writers of the sound fixtures that tests and the sound fuzzer's seeds use: PCM bytes, WAV files
// of ours, and Ogg Vorbis files encoded by libvorbisenc (link vorbisenc, vorbis and ogg).
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace audiokit
{
// The result doesn't depend on the host's byte order: 300 in 2 bytes gives 44, 1. Higher bytes
// that don't fit are dropped. At most 4 bytes may be asked for, since shifting a uint32_t by 32 or
// more is undefined.
inline std::vector<unsigned char> LittleEndian(uint32_t value, int bytes)
{
    std::vector<unsigned char> out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return out;
}

// PCM bytes of samples in [-1, 1] at a bit depth (32 with isFloat: float; 8 unsigned).
inline std::vector<unsigned char> EncodePcm(const std::vector<float>& samples, int bits, bool isFloat)
{
    std::vector<unsigned char> out;
    for (float sample : samples)
    {
        // Float output copies the bits unrounded and ignores the depth. In the 8-bit case silence
        // is 128: -0.5 gives -63.5, which lround takes to -64, stored as 64.
        if (isFloat)
        {
            uint32_t word;
            std::memcpy(&word, &sample, 4);
            for (unsigned char b : LittleEndian(word, 4))
                out.push_back(b);
        }
        else if (bits == 8)
            out.push_back(static_cast<unsigned char>(std::lround(sample * 127.0f) + 128));
        else
        {
            // The scale is the largest positive value, 32767 at 16 bits, so 0.25 becomes
            // lround(8191.75) = 8192. Negative values keep their low two's complement bytes.
            const double scale = std::ldexp(1.0, bits - 1) - 1.0;
            const int32_t value = int32_t(std::lround(sample * scale));
            for (unsigned char b : LittleEndian(uint32_t(value), bits / 8))
                out.push_back(b);
        }
    }
    return out;
}

// A WAV file of ours for the reader to read.
inline std::vector<unsigned char> WaveBytes(const std::vector<float>& samples, int channels, int rate, int bits, bool isFloat)
{
    const std::vector<unsigned char> data = EncodePcm(samples, bits, isFloat);
    std::vector<unsigned char> out = {'R', 'I', 'F', 'F'};
    auto append = [&out](const std::vector<unsigned char>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
    // Counts what follows this field: 4 bytes of WAVE, 24 of the format chunk, 8 of the data
    // chunk's header, then the data.
    append(LittleEndian(uint32_t(36 + data.size()), 4));
    append({'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    append(LittleEndian(16, 4));
    append(LittleEndian(isFloat ? 3 : 1, 2));
    append(LittleEndian(uint32_t(channels), 2));
    append(LittleEndian(uint32_t(rate), 4));
    append(LittleEndian(uint32_t(rate * channels * bits / 8), 4));
    append(LittleEndian(uint32_t(channels * bits / 8), 2));
    append(LittleEndian(uint32_t(bits), 2));
    append({'d', 'a', 't', 'a'});
    // This length sits at byte offset 40, which tests overwrite to make a header lie.
    append(LittleEndian(uint32_t(data.size()), 4));
    append(data);
    return out;
}

// Ogg Vorbis of a mono or stereo tone, by libvorbisenc.
inline std::vector<unsigned char> VorbisBytes(double hz, int channels, int rate, int frames)
{
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, channels, rate, 0.4f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    std::vector<unsigned char> out;
    // A page only points into the stream's own buffers, so its bytes are copied out before the
    // next libogg call.
    auto flushPage = [&](ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, commentPacket, codebook;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebook);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebook);
    ogg_page page;
    // Flushing here ends the header pages, as Ogg Vorbis wants the first audio packet to begin on
    // a fresh page.
    while (ogg_stream_flush(&stream, &page))
        flushPage(page);
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                // Gives out full pages only; the flush after the last drain writes the remainder.
                while (ogg_stream_pageout(&stream, &page))
                    flushPage(page);
            }
        }
    };
    for (int at = 0; at < frames; at += 1024)
    {
        const int count = std::min(1024, frames - at);
        float** buffer = vorbis_analysis_buffer(&dsp, count);
        // The phase comes from at + i, so the tone runs on unbroken from one chunk to the next.
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = 0.5f * float(std::sin(6.283185307179586 * hz * double(at + i) / rate));
        vorbis_analysis_wrote(&dsp, count);
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0); // the end of the stream
    drain();
    while (ogg_stream_flush(&stream, &page))
        flushPage(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace audiokit
