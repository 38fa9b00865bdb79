// Copies a video's packets into a new MP4 file whose video stream carries a
// display matrix of the given turn, mirrored left to right when asked, made
// with FFmpeg's own display-matrix functions: ffmpeg 5.1's command line can
// mark a turn (-metadata:s:v rotate=) but no mirror, as phones' front
// cameras mark what they film.
//
//   display-matrix-video INPUT OUTPUT DEGREES_ANTICLOCKWISE [hflip]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace {

int fail(const std::string& what)
{
    std::printf("display-matrix-video: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "hflip") == 0))
        return fail("usage: display-matrix-video INPUT OUTPUT DEGREES_ANTICLOCKWISE [hflip]");
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, argv[1], nullptr, nullptr) < 0 ||
        avformat_find_stream_info(input, nullptr) < 0)
        return fail(std::string("cannot read ") + argv[1]);
    const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVFormatContext* output = nullptr;
    if (video < 0 || avformat_alloc_output_context2(&output, nullptr, "mp4", argv[2]) < 0)
        return fail(std::string("no video stream in ") + argv[1]);
    AVStream* out = avformat_new_stream(output, nullptr);
    if (!out || avcodec_parameters_copy(out->codecpar, input->streams[video]->codecpar) < 0)
        return fail("cannot make the output stream");
    out->codecpar->codec_tag = 0;
    out->time_base = input->streams[video]->time_base;
    auto* matrix = reinterpret_cast<std::int32_t*>(
        av_stream_new_side_data(out, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
    if (!matrix)
        return fail("out of memory");
    av_display_rotation_set(matrix, std::atof(argv[3]));
    av_display_matrix_flip(matrix, argc == 5, 0);
    if (avio_open(&output->pb, argv[2], AVIO_FLAG_WRITE) < 0 || avformat_write_header(output, nullptr) < 0)
        return fail(std::string("cannot write ") + argv[2]);
    AVPacket* packet = av_packet_alloc();
    while (packet && av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == video) {
            packet->stream_index = 0;
            av_packet_rescale_ts(packet, input->streams[video]->time_base, out->time_base);
            if (av_interleaved_write_frame(output, packet) < 0)
                return fail(std::string("cannot write ") + argv[2]);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (av_write_trailer(output) < 0)
        return fail(std::string("cannot finish ") + argv[2]);
    avio_closep(&output->pb);
    avformat_free_context(output);
    avformat_close_input(&input);
    return 0;
}
