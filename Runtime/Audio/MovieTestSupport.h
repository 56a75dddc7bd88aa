/*
 * Builds a complete movie in memory from one settings struct. Video and audio are set up in turn,
 * each putting its first header page in one list and its other headers in a second; then each
 * encodes its data into a third list of timed pages. Sorting that third list interleaves the two
 * streams, and joining the lists in order gives the bytes. Encoder state lives across both stages,
 * so each stage repeats the same check of the spec.
 */
#pragma once
// Movies the tests, the fuzz seeds and the benchmarks make for themselves: solid-colour Theora
// frames (libtheoraenc) and a sine tone in Vorbis (libvorbisenc), muxed into one Ogg stream with
// pages in time order, as a movie file holds them. Options add "DURATION" comments and damage one
// Theora header packet (its page stays intact, so the decoder sees the packet itself).
#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace movietests
{
struct MovieSpec
{
    bool video = true;
    int width = 64;
    int height = 48;
    int fps = 10;
    int frames = 10;
    // RGB of each frame; missing frames repeat the last (black when empty).
    std::vector<std::array<uint8_t, 3>> colours;
    // Frames with a horizontal gradient instead of a solid colour (for the benchmarks).
    bool gradient = false;
    int quality = 48;
    bool audio = false;
    int rate = 22050;
    int channels = 1;
    double toneHz = 440.0;
    double audioSeconds = 1.0;
    // Comments: empty means none. The Vorbis one is written as given ("DURATION=2.5").
    std::string theoraDuration;
    // Holds name, equals sign and value together, while theoraDuration holds just the value and
    // gets its name when the tag is added.
    std::string vorbisComment;
    // 1 or 2: that Theora header packet (comment, setup) gets an unknown header type.
    int corruptTheoraHeader = 0;
    // The Vorbis comment header gets an unknown header type.
    bool corruptVorbisHeader = false;
};

// BT.601 studio range, rounded.
inline std::array<uint8_t, 3> RGBToYUV(const std::array<uint8_t, 3>& rgb)
{
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    const auto round = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    // White gives 235, 128, 128 and pure red 81, 90, 240: for red, 16 + 65.481 rounds to 81, 128 -
    // 37.797 to 90, and 128 + 112 is 240.
    return {round(16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0),
            round(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0),
            round(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0)};
}

struct TimedPage
{
    double time;
    int order;
    std::vector<uint8_t> bytes;
};

// Copies header and body into one block, because an ogg_page only points into memory of its stream
// state, which later calls on that stream may overwrite.
inline void AppendPage(std::vector<TimedPage>& pages, const ogg_page& page, double time)
{
    TimedPage timed{time, int(pages.size()), {}};
    timed.bytes.insert(timed.bytes.end(), page.header, page.header + page.header_len);
    timed.bytes.insert(timed.bytes.end(), page.body, page.body + page.body_len);
    pages.push_back(std::move(timed));
}

inline std::vector<uint8_t> EncodeTestMovie(const MovieSpec& spec)
{
    std::vector<TimedPage> headPages;
    std::vector<TimedPage> tailHeaders;
    std::vector<TimedPage> dataPages;
    ogg_page page;

    th_info info;
    th_enc_ctx* encoder = nullptr;
    ogg_stream_state videoStream;
    if (spec.video)
    {
        th_info_init(&info);
        // Theora codes whole 16-pixel blocks, so the frame is rounded up while the picture size
        // keeps the wanted one: a height of 120 gives (120 + 15) & ~15 = 128 coded rows.
        info.frame_width = uint32_t((spec.width + 15) & ~15);
        info.frame_height = uint32_t((spec.height + 15) & ~15);
        info.pic_width = uint32_t(spec.width);
        info.pic_height = uint32_t(spec.height);
        info.pic_x = 0;
        info.pic_y = 0;
        info.fps_numerator = uint32_t(spec.fps);
        info.fps_denominator = 1;
        info.aspect_numerator = 1;
        info.aspect_denominator = 1;
        info.colorspace = TH_CS_UNSPECIFIED;
        info.pixel_fmt = TH_PF_420;
        info.target_bitrate = 0;
        info.quality = spec.quality;
        // The low six bits of a granule position count frames since the last keyframe and the rest
        // name that keyframe, so a position turns into a time only through th_granule_time.
        info.keyframe_granule_shift = 6;
        encoder = th_encode_alloc(&info);
        ogg_stream_init(&videoStream, 0x7101);
        th_comment comment;
        th_comment_init(&comment);
        if (!spec.theoraDuration.empty())
            th_comment_add_tag(&comment, const_cast<char*>("DURATION"), const_cast<char*>(spec.theoraDuration.c_str()));
        ogg_packet packet;
        int index = 0;
        std::vector<std::vector<uint8_t>> kept;
        // Must run until no header is left before the first frame goes in. The packets come in the
        // order identification, comment, setup, which index counts as 0, 1, 2.
        while (th_encode_flushheader(encoder, &comment, &packet) > 0)
        {
            kept.emplace_back(packet.packet, packet.packet + packet.bytes);
            if (index == spec.corruptTheoraHeader && index > 0)
            {
                // Theora's header types are 0x80 to 0x82; this value keeps the header bit but
                // matches none of them. The change is made in the copy, not in the encoder's own
                // memory.
                kept.back()[0] = 0x85;
                packet.packet = kept.back().data();
            }
            ogg_stream_packetin(&videoStream, &packet);
            // Ogg wants a Theora stream's first packet alone on its first page, so that page is
            // forced out here.
            if (index == 0)
                while (ogg_stream_flush(&videoStream, &page) > 0)
                    AppendPage(headPages, page, 0.0);
            ++index;
        }
        while (ogg_stream_flush(&videoStream, &page) > 0)
            AppendPage(tailHeaders, page, 0.0);
        th_comment_clear(&comment);
    }

    vorbis_info vorbisInfo;
    vorbis_comment vorbisComment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state audioStream;
    if (spec.audio)
    {
        vorbis_info_init(&vorbisInfo);
        vorbis_encode_init_vbr(&vorbisInfo, spec.channels, spec.rate, 0.4f);
        vorbis_comment_init(&vorbisComment);
        if (!spec.vorbisComment.empty())
            vorbis_comment_add(&vorbisComment, spec.vorbisComment.c_str());
        vorbis_analysis_init(&dsp, &vorbisInfo);
        vorbis_block_init(&dsp, &block);
        // The serial differs from the video stream's, or a demuxer could not tell their
        // interleaved pages apart.
        ogg_stream_init(&audioStream, 0x7102);
        ogg_packet first, second, third;
        vorbis_analysis_headerout(&dsp, &vorbisComment, &first, &second, &third);
        ogg_stream_packetin(&audioStream, &first);
        while (ogg_stream_flush(&audioStream, &page) > 0)
            AppendPage(headPages, page, 0.0);
        std::vector<uint8_t> damaged(second.packet, second.packet + second.bytes);
        if (spec.corruptVorbisHeader)
        {
            // Vorbis uses 1, 3 and 5 for its headers; 7 is odd like them, so it still looks like a
            // header, but of no known kind.
            damaged[0] = 0x07;
            second.packet = damaged.data();
        }
        ogg_stream_packetin(&audioStream, &second);
        ogg_stream_packetin(&audioStream, &third);
        while (ogg_stream_flush(&audioStream, &page) > 0)
            AppendPage(tailHeaders, page, 0.0);
    }

    if (spec.video)
    {
        const int frameWidth = int(info.frame_width);
        const int frameHeight = int(info.frame_height);
        // Planes cover the coded frame, not the picture. With 4:2:0 the colour planes halve both
        // sides: 64 x 48 takes 3072 luma bytes and 768 for each colour plane.
        std::vector<uint8_t> yPlane(size_t(frameWidth) * frameHeight);
        std::vector<uint8_t> uPlane(size_t(frameWidth / 2) * (frameHeight / 2));
        std::vector<uint8_t> vPlane(uPlane.size());
        double lastTime = 0.0;
        // A page on which no packet ends has no granule position: it keeps the time before it.
        const auto pageTime = [&](const ogg_page& p) {
            const ogg_int64_t granule = ogg_page_granulepos(&p);
            if (granule >= 0)
                lastTime = th_granule_time(encoder, granule);
            return lastTime;
        };
        for (int frame = 0; frame < spec.frames; ++frame)
        {
            std::array<uint8_t, 3> rgb = {0, 0, 0};
            // With two colours and five frames, frames 1 to 4 all take the second. The empty check
            // also keeps size() - 1 from wrapping.
            if (!spec.colours.empty())
                rgb = spec.colours[std::min<size_t>(size_t(frame), spec.colours.size() - 1)];
            const std::array<uint8_t, 3> yuv = RGBToYUV(rgb);
            if (spec.gradient)
            {
                // Luma stays within 16 to 235 and shifts with the frame number: x 40, y 10 in
                // frame 0 gives 310 % 220 = 90, so 106.
                for (int y = 0; y < frameHeight; ++y)
                    for (int x = 0; x < frameWidth; ++x)
                        yPlane[size_t(y) * frameWidth + x] = uint8_t(16 + (x * 7 + y * 3 + frame * 5) % 220);
                for (size_t i = 0; i < uPlane.size(); ++i)
                {
                    uPlane[i] = uint8_t(64 + (i + size_t(frame)) % 128);
                    vPlane[i] = uint8_t(192 - (i * 3) % 128);
                }
            }
            else
            {
                std::fill(yPlane.begin(), yPlane.end(), yuv[0]);
                std::fill(uPlane.begin(), uPlane.end(), yuv[1]);
                std::fill(vPlane.begin(), vPlane.end(), yuv[2]);
            }
            th_ycbcr_buffer buffer;
            buffer[0] = {frameWidth, frameHeight, frameWidth, yPlane.data()};
            buffer[1] = {frameWidth / 2, frameHeight / 2, frameWidth / 2, uPlane.data()};
            buffer[2] = {frameWidth / 2, frameHeight / 2, frameWidth / 2, vPlane.data()};
            th_encode_ycbcr_in(encoder, buffer);
            ogg_packet packet;
            // The flag marks the last frame's packet as the end of the stream.
            while (th_encode_packetout(encoder, frame + 1 == spec.frames ? 1 : 0, &packet) > 0)
                ogg_stream_packetin(&videoStream, &packet);
            while (ogg_stream_pageout(&videoStream, &page) > 0)
                AppendPage(dataPages, page, pageTime(page));
        }
        while (ogg_stream_flush(&videoStream, &page) > 0)
            AppendPage(dataPages, page, pageTime(page));
        // Freed only now because pageTime asks the encoder for times up to the last flush.
        th_encode_free(encoder);
        ogg_stream_clear(&videoStream);
        th_info_clear(&info);
    }

    if (spec.audio)
    {
        const int total = int(spec.audioSeconds * spec.rate);
        const int chunk = 1024;
        double lastTime = 0.0;
        const auto pageTime = [&](const ogg_page& p) {
            const ogg_int64_t granule = ogg_page_granulepos(&p);
            if (granule >= 0)
                lastTime = double(granule) / spec.rate;
            return lastTime;
        };
        // Ends with an empty write: it flushes the encoder's last blocks, which hold the tone's tail.
        for (int at = 0;; at += chunk)
        {
            // 22050 samples make 21 chunks of 1024 and one of 546; on the next pass total - at is
            // -478, which becomes 0 and ends the loop.
            const int count = std::max(0, std::min(chunk, total - at));
            if (count > 0)
            {
                float** buffer = vorbis_analysis_buffer(&dsp, count);
                for (int i = 0; i < count; ++i)
                    for (int c = 0; c < spec.channels; ++c)
                        buffer[c][i] = float(0.5 * std::sin(6.283185307179586 * spec.toneHz * double(at + i) / spec.rate));
                vorbis_analysis_wrote(&dsp, count);
            }
            else
                vorbis_analysis_wrote(&dsp, 0);
            while (vorbis_analysis_blockout(&dsp, &block) == 1)
            {
                // No packet is asked for here: the block goes through the bitrate manager, which
                // hands out the packets.
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                ogg_packet packet;
                while (vorbis_bitrate_flushpacket(&dsp, &packet) > 0)
                    ogg_stream_packetin(&audioStream, &packet);
            }
            while (ogg_stream_pageout(&audioStream, &page) > 0)
                AppendPage(dataPages, page, pageTime(page));
            // Left only after the drain above, so the blocks released by the empty write are still
            // encoded.
            if (count <= 0)
                break;
        }
        while (ogg_stream_flush(&audioStream, &page) > 0)
            AppendPage(dataPages, page, pageTime(page));
        ogg_stream_clear(&audioStream);
        // Block before dsp and vorbis_info last, since the dsp state refers to the info.
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&vorbisComment);
        vorbis_info_clear(&vorbisInfo);
    }

    // Has to be stable: pages of one stream can share a time and must keep their sequence. Times
    // never fall within a stream, and on a tie video comes first because its pages were added
    // first.
    std::stable_sort(dataPages.begin(), dataPages.end(),
                     [](const TimedPage& a, const TimedPage& b) { return a.time < b.time; });
    std::vector<uint8_t> bytes;
    // Ogg requires the first page of every stream before any other page, hence the separate head
    // list.
    for (const std::vector<TimedPage>* list : {&headPages, &tailHeaders, &dataPages})
        for (const TimedPage& timed : *list)
            bytes.insert(bytes.end(), timed.bytes.begin(), timed.bytes.end());
    return bytes;
}
} // namespace movietests
