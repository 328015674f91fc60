/*
 * Encodes a short FLV clip, four flat colour quadrants with an optional 440 Hz tone, using
 * libavcodec and libavformat. The calls must keep their order: open the encoders, add the streams,
 * write the header, send the frames, drain the encoders, write the trailer. Video and sound share
 * one AVFrame, one AVPacket and Writer::write, which turns a frame into muxed packets. A failing
 * step leaves its reason in the Writer, whose destructor releases whatever had been set up by
 * then.
 */
#include "ClipMaker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>

namespace cliptest {

namespace {

struct Yuv {
  std::uint8_t y, u, v;
};
// BT.601 studio range.
constexpr Yuv kRed{81, 90, 240}, kGreen{145, 54, 34}, kBlue{41, 240, 110}, kWhite{235, 128, 128};

// Owns everything here except the two streams, which belong to format and are freed with it.
struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* sound = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* soundStream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  std::string error;

  // May run after a failure at any point, since the libav free functions accept null. The file has
  // to be closed before format goes, because avformat_free_context doesn't close pb.
  ~Writer() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&sound);
    if (format && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }

  bool fail(const std::string& why) {
    error = why;
    return false;
  }

  // Sends one frame and muxes every packet that is ready. One frame may yield no packet or
  // several, so EAGAIN just means that the encoder wants more input. A null input starts the
  // drain, which ends with AVERROR_EOF.
  bool write(AVCodecContext* codec, AVStream* stream, const AVFrame* input) {
    if (avcodec_send_frame(codec, input) < 0) return fail("encoding failed");
    for (;;) {
      const int rc = avcodec_receive_packet(codec, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) return fail("encoding failed");
      // The encoder counts in its own time base, while the muxer may have replaced the stream's in
      // avformat_write_header. FLV uses milliseconds: at 10 fps, video pts 3 becomes 300.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves the packet blank, ready for the next receive.
      if (av_interleaved_write_frame(format, packet) < 0) return fail("writing failed");
    }
  }
};

// Returns an open encoder that the caller owns, or null. setup runs before avcodec_open2 because
// size, format and rates are fixed once the codec is open.
AVCodecContext* openEncoder(AVCodecID id, AVFormatContext* format,
                            void (*setup)(AVCodecContext*, const void*), const void* arg) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  setup(c, arg);
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // avcodec_free_context also sets c to null, so the return below reports the failure.
  if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
  return c;
}

}  // namespace

bool makeClip(const std::string& path, const ClipShape& shape, std::string* error) {
  Writer w;
  // Copies the message out while w is still alive; error may be null.
  auto done = [&](bool ok) {
    if (!ok && error) *error = w.error;
    return ok;
  };
  if (avformat_alloc_output_context2(&w.format, nullptr, "flv", path.c_str()) < 0 || !w.format)
    return done(w.fail("no FLV muxer"));

  w.video = openEncoder(
      AV_CODEC_ID_FLV1, w.format,
      [](AVCodecContext* c, const void* arg) {
        const auto& s = *static_cast<const ClipShape*>(arg);
        c->width = s.width;
        c->height = s.height;
        c->time_base = AVRational{1, s.fps};
        c->framerate = AVRational{s.fps, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->bit_rate = 800000;
        c->gop_size = 5;
      },
      &shape);
  if (!w.video) return done(w.fail("no FLV1 encoder"));
  w.videoStream = avformat_new_stream(w.format, nullptr);
  if (!w.videoStream) return done(w.fail("no stream"));
  w.videoStream->time_base = w.video->time_base;
  // Copied after the encoder is opened, so that any extradata it produced reaches the header.
  avcodec_parameters_from_context(w.videoStream->codecpar, w.video);

  if (shape.sound) {
    w.sound = openEncoder(
        AV_CODEC_ID_PCM_S16LE, w.format,
        [](AVCodecContext* c, const void*) {
          c->sample_rate = 22050;
          c->sample_fmt = AV_SAMPLE_FMT_S16;
          av_channel_layout_default(&c->ch_layout, 1);
          c->time_base = AVRational{1, 22050};
        },
        nullptr);
    if (!w.sound) return done(w.fail("no PCM encoder"));
    w.soundStream = avformat_new_stream(w.format, nullptr);
    if (!w.soundStream) return done(w.fail("no stream"));
    w.soundStream->time_base = w.sound->time_base;
    avcodec_parameters_from_context(w.soundStream->codecpar, w.sound);
  }

  if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
    return done(w.fail("cannot write " + path));
  if (avformat_write_header(w.format, nullptr) < 0) return done(w.fail("cannot write the header"));
  w.frame = av_frame_alloc();
  w.packet = av_packet_alloc();
  if (!w.frame || !w.packet) return done(w.fail("out of memory"));

  // Whole samples per video frame: 22050 / 10 = 2205 at 10 fps. Other rates round down, and fps
  // must not be 0.
  const int samplesPerFrame = shape.sound ? 22050 / shape.fps : 0;
  for (int i = 0; i < shape.frames; ++i) {
    // The encoder may still hold a reference to the last buffer, so every picture gets a new one
    // instead of overwriting it.
    av_frame_unref(w.frame);
    w.frame->format = AV_PIX_FMT_YUV420P;
    w.frame->width = shape.width;
    w.frame->height = shape.height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return done(w.fail("out of memory"));
    for (int y = 0; y < shape.height; ++y)
      for (int x = 0; x < shape.width; ++x) {
        // For 320x180 the borders are at x = 160 and y = 90.
        const bool top = y < shape.height / 2, left = x < shape.width / 2;
        const Yuv c = top ? (left ? kRed : kGreen) : (left ? kBlue : kWhite);
        w.frame->data[0][y * w.frame->linesize[0] + x] = c.y;
        // In 4:2:0 one U and one V sample cover 2x2 pixels, and the even pixel supplies them:
        // pixel (162, 90) sets chroma sample (81, 45). Rows are addressed through linesize because
        // they may be padded beyond the width.
        if (y % 2 == 0 && x % 2 == 0) {
          w.frame->data[1][(y / 2) * w.frame->linesize[1] + x / 2] = c.u;
          w.frame->data[2][(y / 2) * w.frame->linesize[2] + x / 2] = c.v;
        }
      }
    w.frame->pts = i;
    if (!w.write(w.video, w.videoStream, w.frame)) return done(false);

    if (shape.sound) {
      av_frame_unref(w.frame);
      w.frame->format = AV_SAMPLE_FMT_S16;
      w.frame->sample_rate = 22050;
      av_channel_layout_default(&w.frame->ch_layout, 1);
      w.frame->nb_samples = samplesPerFrame;
      if (av_frame_get_buffer(w.frame, 0) < 0) return done(w.fail("out of memory"));
      auto* samples = reinterpret_cast<std::int16_t*>(w.frame->data[0]);
      for (int k = 0; k < samplesPerFrame; ++k) {
        // Time runs from the start of the clip, not of the frame, so the sine continues without a
        // click: at 10 fps, frame 1 starts at sample 2205, t = 0.1 s.
        const double t = static_cast<double>(i * samplesPerFrame + k) / 22050;
        samples[k] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
      }
      // Counted in samples, to match the 1/22050 time base: frame 3 at 10 fps has pts 6615.
      w.frame->pts = static_cast<std::int64_t>(i) * samplesPerFrame;
      if (!w.write(w.sound, w.soundStream, w.frame)) return done(false);
    }
  }
  // Both encoders are drained before the trailer, or packets they still hold would be missing from
  // the file.
  if (!w.write(w.video, w.videoStream, nullptr)) return done(false);
  if (shape.sound && !w.write(w.sound, w.soundStream, nullptr)) return done(false);
  if (av_write_trailer(w.format) < 0) return done(w.fail("cannot finish the file"));
  return done(true);
}

}  // namespace cliptest
