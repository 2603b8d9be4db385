/*
 * Decodes a mono or stereo sound file with libsndfile and passes it to the output device through a
 * byte ring. The constructor opens the file, sizes the ring and fills it once; after that a reader
 * thread repeats the same filling step until the file ends or a stop is requested. The device
 * thread drains the ring, and the two sides meet only in the ring and a few atomics. The end flag
 * is set after the last bytes are written, which lets a short ring at the end be told from a late
 * reader.
 */
#include "audio/PlaybackFeed.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kavoth::audio {

namespace {

// The ring holds this much sound, and at least kMinRingBytes, so that a disk
// that stalls for a moment never starves the device.
constexpr std::size_t kRingSeconds = 2;
constexpr std::size_t kMinRingBytes = std::size_t{64} << 10;
constexpr std::size_t kChunkFrames = 4096;
// How often the reader tops the ring up; far below what the ring holds.
constexpr auto kRefillPeriod = std::chrono::milliseconds(10);

bool eightBit(int sndFormat) {
    const int sub = sndFormat & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8;
}

} // namespace

SndFile PlaybackFeed::open(const std::string& path, FileInfo& info) {
    SF_INFO sf{};
    SndFile file(path.c_str(), SFM_READ, sf);
    if (!file) {
        throw WaveError("Cannot open the sound file \"" + path + "\": " + file.error());
    }
    if (sf.channels < 1 || sf.channels > 2 || sf.samplerate <= 0) {
        throw WaveError("Cannot play \"" + path + "\": only mono and stereo files can be played.");
    }
    info.format = WaveFormat{sf.channels, eightBit(sf.format) ? 8 : 16, sf.samplerate};
    info.frames = std::max<sf_count_t>(sf.frames, 0);
    // Floating-point sound beyond full scale is clipped rather than wrapped
    // around when it is converted to 16 bit.
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return file;
}

PlaybackFeed::FileInfo PlaybackFeed::probe(const std::string& path) {
    FileInfo info;
    open(path, info);
    return info;
}

// The initialiser of file_ fills info_, so info_ must stay declared before file_ in the class.
PlaybackFeed::PlaybackFeed(const std::string& path, std::int64_t startFrame)
    : file_(open(path, info_)) {
    // A negative start or one at the end also falls back to the beginning: with 1000 frames, 999
    // is kept and 1000 becomes 0.
    startFrame_ = startFrame > 0 && startFrame < info_.frames ? startFrame : 0;
    if (startFrame_ > 0 && sf_seek(file_.get(), startFrame_, SEEK_SET) != startFrame_) {
        throw WaveError("Cannot read the sound file \"" + path + "\": " + file_.error());
    }
    const auto frameBytes = static_cast<std::size_t>(info_.format.bytesPerFrame());
    chunkFrames_ = kChunkFrames;
    samples_.resize(chunkFrames_ * static_cast<std::size_t>(info_.format.channels));
    bytes_.resize(chunkFrames_ * frameBytes);
    // For 16-bit stereo at 44100 Hz two seconds win, 352800 bytes; for 8-bit mono at 8000 Hz they
    // are only 16000, so the 65536 minimum applies.
    ring_.allocate(std::max({kMinRingBytes,
                             kRingSeconds * static_cast<std::size_t>(info_.format.bytesPerSecond()),
                             2 * bytes_.size()}));
    // The device starts on a full ring instead of racing the reader.
    fill();
}

PlaybackFeed::~PlaybackFeed() {
    stopReading();
}

// Runs first in the constructor and later only on the reader thread, never on both at once, so
// framesRead_ and the buffers need no lock.
bool PlaybackFeed::fill() {
    const auto frameBytes = static_cast<std::size_t>(info_.format.bytesPerFrame());
    for (;;) {
        const std::int64_t remaining = info_.frames - startFrame_ - framesRead_;
        if (remaining <= 0) {
            endInRing_.store(true, std::memory_order_release);
            return true;
        }
        // Dividing by the frame size keeps partial frames out of the ring: 10 free bytes take two
        // 4-byte frames.
        const std::size_t want = std::min(
            {chunkFrames_, ring_.freeSpace() / frameBytes, static_cast<std::size_t>(remaining)});
        if (want == 0) {
            return false;
        }
        const sf_count_t got =
            sf_readf_short(file_.get(), samples_.data(), static_cast<sf_count_t>(want));
        const auto frames = static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
        const std::size_t count = frames * static_cast<std::size_t>(info_.format.channels);
        if (info_.format.bitsPerSample == 8) {
            for (std::size_t i = 0; i < count; ++i) {
                // Keeps the high byte and moves the midpoint to 128: -32768 becomes 0, 0 becomes
                // 128 and 32767 becomes 255.
                bytes_[i] = static_cast<std::uint8_t>((samples_[i] >> 8) + 128);
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                const auto v = static_cast<std::uint16_t>(samples_[i]);
                bytes_[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
                bytes_[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
            }
        }
        ring_.write(bytes_.data(), frames * frameBytes);
        framesRead_ += static_cast<std::int64_t>(frames);
        if (frames < want) {
            if (sf_error(file_.get()) != SF_ERR_NO_ERROR) {
                readError_ = std::string("Cannot read the sound file: ") + file_.error();
            }
            // Must follow the ring write, or render() could see the end too early and answer short
            // with sound still to come.
            endInRing_.store(true, std::memory_order_release);
            return true;
        }
    }
}

void PlaybackFeed::readLoop() {
    std::unique_lock lock(mutex_);
    while (!stopRequested_) {
        // Unlocked while reading, so that stopReading() can set its flag during a slow read; the
        // join still waits for that read.
        lock.unlock();
        const bool done = fill();
        lock.lock();
        if (done) {
            break;
        }
        wake_.wait_for(lock, kRefillPeriod, [this] { return stopRequested_; });
    }
}

void PlaybackFeed::startReading() {
    // A reader that has finished stays joinable until stopReading(), so calling this again before
    // then does nothing.
    if (reader_.joinable() || endInRing_.load(std::memory_order_acquire)) {
        return;
    }
    stopRequested_ = false;
    reader_ = std::thread([this] { readLoop(); });
}

void PlaybackFeed::stopReading() {
    {
        const std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (reader_.joinable()) {
        reader_.join();
    }
}

std::size_t PlaybackFeed::render(void* data, std::size_t bytes) {
    // Checked before the ring: once the end is in it, what the ring holds is
    // all there is.
    const bool endInRing = endInRing_.load(std::memory_order_acquire);
    const std::size_t n = std::min(bytes, ring_.available());
    ring_.read(data, n);
    bytesRendered_.fetch_add(n, std::memory_order_relaxed);
    // If 4096 bytes are asked for and 1000 are there, 3096 bytes of silence follow and 4096 is
    // returned; bytesRendered_ grows by 1000 only, so silence does not advance the position.
    if (n < bytes && !endInRing) {
        std::memset(static_cast<std::uint8_t*>(data) + n,
                    info_.format.bitsPerSample == 8 ? 0x80 : 0, bytes - n);
        underruns_.fetch_add(1, std::memory_order_relaxed);
        return bytes;
    }
    return n;
}

std::int64_t PlaybackFeed::framesRendered() const {
    return static_cast<std::int64_t>(bytesRendered_.load(std::memory_order_relaxed) /
                                     static_cast<std::uint64_t>(info_.format.bytesPerFrame()));
}

} // namespace kavoth::audio
