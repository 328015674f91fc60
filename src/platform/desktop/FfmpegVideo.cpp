/*
 * Plays clips with FFmpeg for decoding and SDL for sound. A stream with a path starts a worker
 * thread that reads the file, scales pictures to RGBA and puts them in a short queue, while
 * converted sound goes to an SDL device. The display side polls takeFrame(), which compares
 * picture times with the clock and hands over the newest one due. Both sides meet in one locked
 * struct: a full queue holds the worker back, and a stop flag ends it when the stream is
 * destroyed. Failures show up as a status.
 */
#include "platform/desktop/FfmpegVideo.h"

#include "core/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::desktop {

namespace {

// Bounds the memory of a stream: a 1280x720 RGBA picture takes 3,686,400 bytes, so four come to
// about 15 MB.
constexpr std::size_t kQueuedFrames = 4;
constexpr int kMaxWidth = 1280;
constexpr int kMaxHeight = 720;
constexpr int kAudioRate = 44100;
constexpr int kAudioChannels = 2;

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// SDL's audio system, held by each stream that wants sound (SDL counts the holders) and started on the
// display thread.
bool holdAudio(bool dummy) {
  // The hint must come before the init call, which is where SDL picks its driver.
  if (dummy) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
  core::debugLog(std::string("video: no sound: ") + SDL_GetError());
  return false;
}

// FFmpeg's own complaints (a corrupt packet, ...) go to the debug output, errors only.
void logFromFfmpeg(void*, int level, const char* format, va_list args) {
  // FFmpeg's levels grow with detail, so larger numbers are the less serious messages.
  if (level > AV_LOG_ERROR) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  std::string text(line);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty()) core::debugLog("video: ffmpeg: " + text);
}

void routeFfmpegLog() {
  // The callback is global to the process, so the first player sets it for all of them.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(logFromFfmpeg); });
}

struct Frame {
  // In seconds on the clip's own time line, which need not begin at 0.
  double pts = 0;
  core::Bitmap pixels;
};

// Owned by the stream and its worker together.
struct Shared {
  // Guards every field but audio once the worker runs.
  std::mutex m;
  // Used in both directions: the worker waits for room in the queue, the stream for pictures or
  // the end. Hence notify_all everywhere.
  std::condition_variable cv;
  std::deque<Frame> frames;
  std::uint64_t decoded = 0;  // frames queued so far
  bool stop = false;
  // The worker adds nothing more, though queued pictures may still wait to be shown.
  bool done = false;
  VideoStatus endStatus = VideoStatus::Ended;
  double lastPts = 0;
  // Seconds per picture; 0.04, or 25 pictures a second, holds until the file tells its own rate.
  double frameDuration = 0.04;
  // Written by the worker when it opens the device and read by the stream without the lock, so it
  // is atomic. 0 means no sound.
  std::atomic<SDL_AudioDeviceID> audio{0};
};

// Does the worker thread's part. Its FFmpeg handles belong to that thread while run() is going and
// need no lock; what the stream sees goes through s_.
class Decoder {
 public:
  // audio: SDL's audio system is held for this stream.
  Decoder(std::shared_ptr<Shared> shared, std::string path, bool audio)
      : s_(std::move(shared)), path_(std::move(path)), audioWanted_(audio) {}
  ~Decoder() {
    // These calls all accept null handles, so a run that gave up halfway is cleaned up by the same
    // code.
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&video_);
    avcodec_free_context(&sound_);
    sws_freeContext(sws_);
    swr_free(&swr_);
    avformat_close_input(&format_);
  }

  // Body of the worker thread. The flag and the final status change under one lock, so the stream
  // never sees done with a stale status.
  void run() {
    const VideoStatus end = decodeAll();
    std::lock_guard lock(s_->m);
    s_->done = true;
    // A file without a single picture is no clip.
    s_->endStatus = (end == VideoStatus::Ended && s_->decoded == 0) ? VideoStatus::Failed : end;
    s_->cv.notify_all();
  }

 private:
  bool stopping() {
    std::lock_guard lock(s_->m);
    return s_->stop;
  }

  VideoStatus fail(const std::string& why) {
    core::debugLog("video: " + path_ + ": " + why);
    return VideoStatus::Failed;
  }

  // Opens the file, picks its streams and decodes packet by packet. Only trouble with the file or
  // its pictures fails the clip; trouble with sound leaves it silent.
  VideoStatus decodeAll() {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path_, ec)) {
      core::debugLog("video: no clip " + path_);
      return VideoStatus::NotFound;
    }
    int rc = avformat_open_input(&format_, path_.c_str(), nullptr, nullptr);
    if (rc < 0) return fail("cannot open: " + avError(rc));
    if ((rc = avformat_find_stream_info(format_, nullptr)) < 0) return fail("no stream info: " + avError(rc));
    const AVCodec* videoCodec = nullptr;
    videoIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &videoCodec, 0);
    if (videoIndex_ < 0 || !videoCodec) return fail("no video stream");
    if (!openCodec(videoCodec, format_->streams[videoIndex_], &video_))
      return fail("cannot decode its video");
    const AVRational rate = av_guess_frame_rate(format_, format_->streams[videoIndex_], nullptr);
    if (rate.num > 0 && rate.den > 0) {
      std::lock_guard lock(s_->m);
      // Turns a rate into a duration: 25/1 is inverted to 1/25, which gives 0.04.
      s_->frameDuration = av_q2d(av_inv_q(rate));
    }
    if (audioWanted_) openSound();

    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!packet_ || !frame_) return fail("out of memory");
    for (;;) {
      // Checked once per packet; the wait in pushPicture() covers the case where the worker sits
      // at a full queue.
      if (stopping()) return VideoStatus::Ended;
      rc = av_read_frame(format_, packet_);
      if (rc == AVERROR_EOF) break;
      if (rc < 0) return fail("read failed: " + avError(rc));
      // Packets of other streams are skipped. So is sound while soundIndex_ is -1, since packet
      // indexes start at 0.
      if (packet_->stream_index == videoIndex_) {
        decodeVideo(packet_);
      } else if (packet_->stream_index == soundIndex_) {
        decodeSound(packet_);
      }
      // The packet is reused by the next read, so its data must be released first.
      av_packet_unref(packet_);
    }
    decodeVideo(nullptr);  // the frames the decoder still holds
    if (sound_) decodeSound(nullptr);
    return VideoStatus::Ended;
  }

  // On failure *out may still hold a context. decodeAll() leaves it to the destructor, while
  // openSound() frees it.
  static bool openCodec(const AVCodec* codec, AVStream* stream, AVCodecContext** out) {
    *out = avcodec_alloc_context3(codec);
    if (!*out) return false;
    if (avcodec_parameters_to_context(*out, stream->codecpar) < 0) return false;
    (*out)->pkt_timebase = stream->time_base;
    return avcodec_open2(*out, codec, nullptr) == 0;
  }

  void openSound() {
    const AVCodec* codec = nullptr;
    // The video index is given as the related stream, so FFmpeg prefers sound that belongs to the
    // chosen pictures.
    const int index = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, &codec, 0);
    if (index < 0 || !codec) return;  // a silent clip
    if (!openCodec(codec, format_->streams[index], &sound_)) {
      core::debugLog("video: " + path_ + ": its sound cannot be decoded; playing it silent");
      avcodec_free_context(&sound_);
      return;
    }
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, kAudioChannels);
    // The converter needs an input layout; a stream that names no channels is taken as mono.
    if (sound_->ch_layout.nb_channels == 0) av_channel_layout_default(&sound_->ch_layout, 1);
    if (swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, kAudioRate, &sound_->ch_layout,
                            sound_->sample_fmt, sound_->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr_) < 0) {
      core::debugLog("video: " + path_ + ": its sound cannot be converted; playing it silent");
      swr_free(&swr_);
      return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = kAudioChannels;
    want.samples = 1024;
    // The last 0 forbids changes to the format, so SDL converts for the hardware itself and the
    // queued data stays 16-bit stereo at 44100 Hz.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
      core::debugLog(std::string("video: no audio device: ") + SDL_GetError());
      swr_free(&swr_);
      return;
    }
    s_->audio = device;
    // Set only after every step has worked: from here on decodeAll() passes sound packets to
    // decodeSound().
    soundIndex_ = index;
    // SDL opens devices paused, so playback has to be started.
    SDL_PauseAudioDevice(device, 0);
  }

  // One packet may yield no picture or several, so the decoder is emptied after each. A null
  // packet tells it to give up those it still holds.
  void decodeVideo(const AVPacket* packet) {
    if (avcodec_send_packet(video_, packet) < 0) return;  // a damaged packet: the next one may do
    while (avcodec_receive_frame(video_, frame_) == 0) {
      pushPicture(*frame_);
      av_frame_unref(frame_);
    }
  }

  void pushPicture(const AVFrame& f) {
    if (f.width <= 0 || f.height <= 0) return;
    // Shrinks to fit both limits and keeps the proportions; the 1.0 prevents enlarging. 2560x1080
    // gives min(1, 0.5, 0.67) = 0.5, hence 1280x540.
    const double scale =
        std::min({1.0, static_cast<double>(kMaxWidth) / f.width, static_cast<double>(kMaxHeight) / f.height});
    const int w = std::max(1, static_cast<int>(f.width * scale));
    const int h = std::max(1, static_cast<int>(f.height * scale));
    // Reuses the scaler while sizes and format stay the same and replaces it when they change in
    // mid-clip.
    sws_ = sws_getCachedContext(sws_, f.width, f.height, static_cast<AVPixelFormat>(f.format), w, h,
                                AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return;
    Frame out;
    out.pixels.width = w;
    out.pixels.height = h;
    // Four bytes per pixel with no padding, which matches the stride of w * 4 below.
    out.pixels.pixels.resize(static_cast<std::size_t>(w) * h * 4);
    std::uint8_t* dst[4] = {out.pixels.pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {w * 4, 0, 0, 0};
    sws_scale(sws_, f.data, f.linesize, 0, f.height, dst, dstStride);
    const std::int64_t ts = f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp : f.pts;
    // Timestamps count in units of the stream's time base. A picture without one is placed a frame
    // duration after the picture before it.
    out.pts = ts != AV_NOPTS_VALUE ? ts * av_q2d(format_->streams[videoIndex_]->time_base) : nextPts_;

    std::unique_lock lock(s_->m);
    nextPts_ = out.pts + s_->frameDuration;
    // Holds the worker until the stream takes a picture. The wait must also end on stop, or the
    // destructor's join() would hang.
    s_->cv.wait(lock, [&] { return s_->stop || s_->frames.size() < kQueuedFrames; });
    if (s_->stop) return;
    // The maximum keeps the end of the clip right even if a timestamp steps back.
    s_->lastPts = std::max(s_->lastPts, out.pts);
    s_->frames.push_back(std::move(out));
    ++s_->decoded;
    s_->cv.notify_all();
  }

  void decodeSound(const AVPacket* packet) {
    if (avcodec_send_packet(sound_, packet) < 0) return;
    while (avcodec_receive_frame(sound_, frame_) == 0) {
      // An upper bound that counts samples the converter still holds; swr_convert() returns the
      // true number, and only that many are queued.
      const int capacity = swr_get_out_samples(swr_, frame_->nb_samples);
      std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::max(capacity, 0)) * kAudioChannels * 2);
      std::uint8_t* out[1] = {buffer.data()};
      // Counts are per channel: 1024 samples make 1024 * 2 * 2 = 4096 bytes of 16-bit stereo.
      const int samples = swr_convert(
          swr_, out, capacity, const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
      av_frame_unref(frame_);
      if (samples <= 0) continue;
      const SDL_AudioDeviceID device = s_->audio;
      // The packets come interleaved and the picture queue is short, so the sound queued runs only a
      // few frames ahead of the pictures shown.
      SDL_QueueAudio(device, buffer.data(), static_cast<Uint32>(samples * kAudioChannels * 2));
    }
  }

  std::shared_ptr<Shared> s_;
  std::string path_;
  bool audioWanted_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* sound_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int videoIndex_ = -1;
  int soundIndex_ = -1;
  double nextPts_ = 0;
};

// The display side of a clip. It owns the worker thread and keeps the play time; status_ and the
// clock fields are its own and are not shared with the worker.
class Stream final : public FfmpegStream {
 public:
  Stream(const core::Clock& clock, std::string path, bool audio, bool dummyAudio, bool waitForDecoder)
      : clock_(clock), shared_(std::make_shared<Shared>()), waitForDecoder_(waitForDecoder) {
    // An empty path makes a stream that has already failed, with no thread started; play() uses
    // this for refused paths.
    if (path.empty()) {
      shared_->done = true;
      shared_->endStatus = VideoStatus::Failed;
      return;
    }
    audioHeld_ = audio && holdAudio(dummyAudio);
    auto decoder = std::make_shared<Decoder>(shared_, std::move(path), audioHeld_);
    worker_ = std::thread([decoder] { decoder->run(); });
  }

  ~Stream() override {
    {
      std::lock_guard lock(shared_->m);
      // Set under the lock so that a worker about to wait cannot miss the wake-up.
      shared_->stop = true;
      shared_->cv.notify_all();
    }
    // The join comes before the device is closed, because the worker may still open it or queue
    // sound to it.
    if (worker_.joinable()) worker_.join();
    if (const SDL_AudioDeviceID device = shared_->audio) SDL_CloseAudioDevice(device);
    // Gives back the one hold taken in the constructor; other streams keep theirs.
    if (audioHeld_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  VideoStatus status() const override {
    if (finished(status_)) return status_;
    std::lock_guard lock(shared_->m);
    // A failure is reported at once, even before the next takeFrame(). A normal end is not,
    // because queued pictures may remain.
    if (shared_->done && shared_->endStatus != VideoStatus::Ended) return shared_->endStatus;
    return status_;
  }

  // Stops the play time as well as the sound. takeFrame() gives nothing while paused, so the queue
  // fills and the worker waits.
  void pause() override {
    if (status_ != VideoStatus::Playing) return;
    status_ = VideoStatus::Paused;
    pausedAt_ = seconds();
    if (const SDL_AudioDeviceID device = shared_->audio) SDL_PauseAudioDevice(device, 1);
  }

  void resume() override {
    if (status_ != VideoStatus::Paused) return;
    status_ = VideoStatus::Playing;
    // Moves the base by the length of the pause: stopped at 20 and resumed at 23 with base 11.5,
    // it becomes 14.5, and the play time is 8.5 on both sides.
    base_ += seconds() - pausedAt_;
    if (const SDL_AudioDeviceID device = shared_->audio) SDL_PauseAudioDevice(device, 0);
    shared_->cv.notify_all();
  }

  // Returns true if out got a new picture; otherwise out is left alone and the caller can keep
  // showing the old one.
  bool takeFrame(core::Bitmap& out) override {
    if (status_ != VideoStatus::Playing) return false;
    std::unique_lock lock(shared_->m);
    // Waits in real time for the decoder, for at most five seconds, so pictures don't depend on
    // decoding speed when the clock is not real.
    if (waitForDecoder_)
      shared_->cv.wait_for(lock, std::chrono::seconds(5),
                           [&] { return shared_->done || !shared_->frames.empty(); });
    if (shared_->done && shared_->endStatus != VideoStatus::Ended) {
      status_ = shared_->endStatus;
      return false;
    }
    const double now = seconds();
    if (!started_ && !shared_->frames.empty()) {
      started_ = true;
      // Play time starts at the first picture, not at the stream's creation, so slow opening skips
      // nothing. With the clock at 12.0 and a first pts of 0.5, base_ is 11.5.
      base_ = now - shared_->frames.front().pts;
    }
    const double playTime = now - base_;
    bool took = false;
    // Late pictures are dropped: if three are due, each overwrites out and the last one stays.
    while (!shared_->frames.empty() && shared_->frames.front().pts <= playTime) {
      out = std::move(shared_->frames.front().pixels);
      shared_->frames.pop_front();
      took = true;
      ++taken_;
    }
    if (took) shared_->cv.notify_all();
    // The last picture keeps its full duration: with a pts of 2.0 and 0.04 per picture, the clip
    // ends at play time 2.04.
    if (shared_->done && shared_->frames.empty() &&
        (!started_ || playTime >= shared_->lastPts + shared_->frameDuration))
      status_ = started_ ? VideoStatus::Ended : shared_->endStatus;
    return took;
  }

  bool waitDecoded(int maxMs) override {
    std::unique_lock lock(shared_->m);
    // True if a picture is still untaken or the worker has finished, failure included; false after
    // the time limit. Both counters include dropped pictures, so they stay comparable.
    return shared_->cv.wait_for(lock, std::chrono::milliseconds(maxMs),
                                [&] { return shared_->done || shared_->decoded > taken_; });
  }

  // May turn true some time after the start, since the worker opens the device.
  bool playsSound() const override { return shared_->audio != 0; }

 private:
  double seconds() const { return clock_.nowMs() / 1000.0; }

  const core::Clock& clock_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
  VideoStatus status_ = VideoStatus::Playing;
  bool started_ = false;
  double base_ = 0;  // play time = clock - base_
  double pausedAt_ = 0;
  std::uint64_t taken_ = 0;
  bool waitForDecoder_ = false;
  bool audioHeld_ = false;
};

}  // namespace

FfmpegVideo::FfmpegVideo(std::filesystem::path storageDir, const core::Clock& clock, Options options)
    : storageDir_(std::move(storageDir)), clock_(clock), options_(options) {
  routeFfmpegLog();
}

FfmpegVideo::~FfmpegVideo() = default;

// Lets through only relative paths without a ".." part, so that joining one to the storage folder
// cannot climb out by name. "clips/a.mp4" passes; "a/../b.mp4" is refused even though it would
// stay inside.
bool FfmpegVideo::acceptablePath(const std::string& storagePath) {
  if (storagePath.empty() || storagePath.find('\0') != std::string::npos) return false;
  const std::filesystem::path p(storagePath);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

// Never returns null: a refused path gives a stream whose status is Failed, and a missing file
// shows up later as NotFound.
std::unique_ptr<VideoStream> FfmpegVideo::play(const std::string& storagePath) {
  if (!acceptablePath(storagePath)) {
    core::debugLog("video: refused the clip path \"" + storagePath + "\"");
    return std::make_unique<Stream>(clock_, std::string(), false, false, false);
  }
  return std::make_unique<Stream>(clock_, (storageDir_ / storagePath).string(), options_.audio,
                                  options_.dummyAudio, options_.waitForDecoder);
}

}  // namespace platform::desktop
