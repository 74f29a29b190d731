/*
 * Shares open compact files by use count and turns stretches of their PCM into interleaved floats,
 * with an optional crossfaded loop. A KQWaveReader first has to pass openSample, which checks one
 * sample's header and fixes its geometry; readFrames then splits a request at the loop end and
 * sends each stretch through readLinear, which uses KQDBFile::readAt and a converter. openSample
 * gives its use of the file back, so whoever reads frames must hold an open use of the KQDBFile,
 * or readAt yields 0 bytes. Opening and closing take the file's spin lock, while reads load the
 * handle atomically without it.
 */
#include "engine/SampleFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Each reading thread gets its own buffers: two loaders, or a loader and the disk thread, never share one.
struct ReadScratch
{
    std::vector<std::uint8_t> staging = std::vector<std::uint8_t> ((std::size_t) kqsample::kStagingBufferBytes);
    std::vector<float> crossfade = std::vector<float> ((std::size_t) kqsample::kLoopCrossfadeFrames
                                                       * (std::size_t) kqsample::kMaxChannels);

    // The two frames after the last read, fetched with it: a streamed block's guard frames are the next read,
    // and one system call fewer per block is worth having. Valid for the next read of this thread only.
    static constexpr std::size_t kAheadFrames = 2;
    // Raw file bytes, not floats, sized for the largest frame: 2 frames x 2 channels x 3 bytes =
    // 12. A 16-bit mono sample fills 4 of them, and aheadBytes tells how many count.
    std::uint8_t ahead[kAheadFrames * kqsample::kMaxChannels * 3] {};
    // Together these name what `ahead` holds. readLinear takes the frames only when file,
    // generation and offset match and aheadBytes covers the request; a null file means nothing is
    // held.
    const KQDBFile* aheadFile = nullptr;
    std::uint64_t aheadGeneration = 0, aheadOffset = 0;
    std::size_t aheadBytes = 0;
};

// Counts the files built: a file built at the address of one that is gone never takes its frames ahead.
std::atomic<std::uint64_t> gFileGeneration { 0 };

// The first call on a thread allocates the vectors, and later calls return the same object.
// readFrames relies on that when it keeps a pointer to the crossfade buffer across calls to
// readLinear.
ReadScratch& threadScratch()
{
    thread_local ReadScratch scratch;
    return scratch;
}

// Builds the value from the top byte down, so the result depends neither on the machine's byte
// order nor on the alignment of p. Bytes 01 02 followed by six zeros give 0x0201 = 513.
std::uint64_t readLE64 (const std::uint8_t* p) noexcept
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
} // namespace

//==============================================================================
KQDBFile::KQDBFile (juce::String dbName, juce::String name, const juce::File& fullPath)
    : databaseName (std::move (dbName)),
      fileName (std::move (name)),
      fullPathText (fullPath == juce::File() ? juce::String() : fullPath.getFullPathName()),
      nativePath (fullPathText.toStdString())
{
    // readLinear compares against this running total, not a number kept per file, so a new file
    // also drops the frames other threads hold ahead for older files. Their next read goes to the
    // file instead.
    gFileGeneration.fetch_add (1, std::memory_order_relaxed);
}

KQDBFile::~KQDBFile()
{
    const KQSpinLock::ScopedLock sl (lock);
    useCount.store (0);
    closeHandleLocked();
}

bool KQDBFile::open() noexcept
{
    const KQSpinLock::ScopedLock sl (lock);
    // While the count is above 0 a further open only adds a use and makes no system call.
    if (useCount.load (std::memory_order_relaxed) > 0)
    {
        useCount.fetch_add (1);
        return isOpen();
    }
    if (nativePath.empty())
        return false;

    // Without waiting: a pipe or device named like a compact file would block the open for ever. Only a
    // regular file is kept (reads of a regular file never wait, whatever the flag).
    int fd;
    do
        fd = ::open (nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);

    // The descriptor is examined rather than the path, so the file tested is the very file that is
    // kept.
    struct stat status {};
    if (fd >= 0 && (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode)))
    {
        ::close (fd);
        fd = -1;
    }
    if (fd < 0)
    {
        // The use count is still 0 here, so the next open request tries the system call again.
        openFlag.store (0);
        return false;
    }
    // The handle is stored before the flag, so a thread that sees isOpen() true through its
    // acquire load can also see the handle.
    handle.store (fd, std::memory_order_release);
    useCount.store (1);
    openFlag.store (1, std::memory_order_release);
    return true;
}

void KQDBFile::closeHandleLocked() noexcept
{
    const int fd = handle.exchange (-1);
    if (fd >= 0)
        ::close (fd);
    openFlag.store (0, std::memory_order_release);
}

int KQDBFile::close() noexcept
{
    const KQSpinLock::ScopedLock sl (lock);
    if (! isOpen())
        return 0;

    const int count = std::max (0, useCount.load (std::memory_order_relaxed) - 1);
    useCount.store (count);
    if (count > 0)
        return count;

    // The handle becomes -1 before the system close, so a read that starts after this point finds
    // no descriptor instead of a number the system may already have given to another file.
    const int fd = handle.exchange (-1);
    openFlag.store (0, std::memory_order_release);
    return fd >= 0 ? ::close (fd) : 0;
}

void KQDBFile::forceClose() noexcept
{
    const KQSpinLock::ScopedLock sl (lock);
    if (! isOpen())
        return;
    const int fd = handle.exchange (-1);
    if (fd >= 0)
        ::close (fd);
}

std::size_t KQDBFile::readAt (std::uint64_t offset, void* destination, std::size_t bytes) const noexcept
{
    // An offset above the range of off_t cannot be passed to pread, so it counts as lying past the
    // end.
    const int fd = handle.load (std::memory_order_acquire);
    if (fd < 0 || offset > (std::uint64_t) std::numeric_limits<off_t>::max())
        return 0;

    auto* out = static_cast<std::uint8_t*> (destination);
    std::size_t done = 0;
    // pread may deliver fewer bytes than asked, so the loop continues until the request is full,
    // the file ends or an error comes. The caller sees the last two alike, as a short count.
    while (done < bytes)
    {
        const auto n = ::pread (fd, out + done, bytes - done, (off_t) (offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (std::size_t) n;
    }
    return done;
}

std::int64_t KQDBFile::getSizeInBytes() const noexcept
{
    const int fd = handle.load (std::memory_order_acquire);
    struct stat st {};
    if (fd < 0 || ::fstat (fd, &st) != 0)
        return -1;
    return (std::int64_t) st.st_size;
}

//==============================================================================
bool KQWaveReader::openSample (std::shared_ptr<KQDBFile> f, std::uint64_t offset, std::uint64_t start)
{
    file = std::move (f);
    // Cleared before the first step that can fail, so a reader reused for a bad sample does not go
    // on reading with the geometry of the previous one.
    openFlag = false;
    if (file == nullptr)
    {
        headerResult = HeaderResult::noFile;
        return false;
    }
    if (! file->open())
    {
        headerResult = HeaderResult::cannotOpen;
        return false;
    }

    sampleOffset = offset;
    startFrame = start;
    currentFrame = 0;

    // A refused header leaves through here to give back the use taken by open() above; otherwise
    // the handle would stay open.
    const auto fail = [this] (HeaderResult r)
    {
        headerResult = r;
        file->close();
        return false;
    };

    std::uint8_t header[kqsample::kHeaderBytes] {};
    if (file->readAt (offset, header, sizeof (header)) != sizeof (header))
        return fail (HeaderResult::shortHeader);

    if (std::memcmp (header, kqsample::kMagic, (std::size_t) kqsample::kMagicBytes) != 0)
        return fail (HeaderResult::badMagic);

    const int channels = header[18];
    if (channels != 1 && channels != 2)
        return fail (HeaderResult::badChannels);

    const int width = header[19];
    if (width != 2 && width != 3)
        return fail (HeaderResult::badWidth);

    // The second test also keeps headerFrames - start below from wrapping around. A start equal to
    // the header's count passes and leaves a sample of 0 frames, from which reads deliver nothing.
    const std::uint64_t headerFrames = readLE64 (header + 20);
    if (headerFrames == 0 || headerFrames < start)
        return fail (HeaderResult::badFrameCount);

    if (std::memcmp (header + 28, kqsample::kTag, 4) != 0)
        return fail (HeaderResult::badTag);

    // Dividing the bytes that are left, instead of multiplying the frame count, keeps a huge count
    // from overflowing. For a 1032-byte file with 16-bit stereo at offset 0, (1032 - 32) / 4 = 250
    // frames fit: 250 passes, 251 is refused.
    const auto size = file->getSizeInBytes();
    const auto bytesFrameSize = (std::uint64_t) (channels * width);
    const auto dataStart = offset + (std::uint64_t) kqsample::kHeaderBytes;
    if (size < 0 || dataStart > (std::uint64_t) size || headerFrames > ((std::uint64_t) size - dataStart) / bytesFrameSize)
        return fail (HeaderResult::pastEndOfFile);

    channelCount = channels;
    is16Bit = (width == 2);
    frameSize = channels * width;
    // From here on frame 0 means the start frame: the count shrinks by it and dataOffset skips it.
    // dataOffset is relative to the sample's header, and readLinear adds sampleOffset. For 24-bit
    // stereo with start 100 it is 32 + 6 x 100 = 632.
    frameCount = headerFrames - start;
    dataOffset = (std::uint64_t) kqsample::kHeaderBytes + (std::uint64_t) frameSize * start;
    framesPerStagingRead = (std::uint32_t) (kqsample::kStagingBufferBytes / frameSize);
    openFlag = true;
    headerResult = HeaderResult::ok;
    file->close();
    return true;
}

const char* KQWaveReader::describe (HeaderResult r) noexcept
{
    switch (r)
    {
        case HeaderResult::ok:            return "accepted";
        case HeaderResult::noFile:        return "no compact file";
        case HeaderResult::cannotOpen:    return "the compact file cannot be opened";
        case HeaderResult::shortHeader:   return "the header lies past the end of the file";
        case HeaderResult::badMagic:      return "wrong magic";
        case HeaderResult::badChannels:   return "channel count not 1 or 2";
        case HeaderResult::badWidth:      return "sample width not 2 or 3 bytes";
        case HeaderResult::badFrameCount: return "frame count 0 or below the start frame";
        case HeaderResult::badTag:        return "wrong tag";
        case HeaderResult::pastEndOfFile: return "the frames run past the end of the file";
    }
    return "unknown";
}

// The two bytes are joined as unsigned and then taken as signed: 00 C0 becomes 0xC000 = -16384 and
// comes out as -0.5.
void KQWaveReader::convert16 (const std::uint8_t* source, float* destination, std::size_t samples) noexcept
{
    constexpr float scale = 1.0f / 32768.0f;
    for (std::size_t i = 0; i < samples; ++i)
    {
        const auto v = (std::int16_t) (std::uint16_t) (source[2 * i] | (source[2 * i + 1] << 8));
        destination[i] = (float) v * scale;
    }
}

void KQWaveReader::convert24 (const std::uint8_t* source, float* destination, std::size_t samples) noexcept
{
    constexpr float scale = 1.0f / 2147483648.0f;
    for (std::size_t i = 0; i < samples; ++i)
    {
        const auto* b = source + 3 * i;
        // Placing the 24 bits at the top of the word puts their sign bit in bit 31, so no separate
        // sign extension is needed. Bytes 00 00 40 give 0x40000000, which scales to 0.5.
        const auto v = (std::int32_t) (((std::uint32_t) b[2] << 24) | ((std::uint32_t) b[1] << 16) | ((std::uint32_t) b[0] << 8));
        destination[i] = (float) v * scale;
    }
}

// Reads straight on, ignoring loops, and returns the frames delivered. The request is cut at the
// sample's end, then served from the frames held ahead or read in chunks of the staging size.
// Destination frames beyond the returned count are left untouched.
std::uint64_t KQWaveReader::readLinear (float* destination, std::uint64_t position, std::uint64_t count) noexcept
{
    if (! openFlag || file == nullptr || position >= frameCount)
        return 0;

    count = std::min (count, frameCount - position);
    auto& scratch = threadScratch();
    auto& staging = scratch.staging;
    const auto frameBytes = (std::size_t) frameSize;
    const auto firstByte = sampleOffset + dataOffset + position * (std::uint64_t) frameSize;

    // A read of 1024 frames of 16-bit stereo from frame 0 asks for 4096 + 8 bytes and keeps the
    // last 8; a following read of 1 or 2 frames at frame 1024 then needs no system call.
    const auto generation = gFileGeneration.load (std::memory_order_relaxed);
    const bool fromAhead = scratch.aheadFile == file.get() && scratch.aheadGeneration == generation
                        && scratch.aheadOffset == firstByte && (std::size_t) count * frameBytes <= scratch.aheadBytes;
    // Given up whether or not they matched, so the frames ahead serve one read at most.
    scratch.aheadFile = nullptr;
    if (fromAhead)
    {
        const auto samples = (std::size_t) count * (std::size_t) channelCount;
        if (is16Bit)
            convert16 (scratch.ahead, destination, samples);
        else
            convert24 (scratch.ahead, destination, samples);
        currentFrame = position + count;
        return count;
    }

    std::uint64_t done = 0;
    while (done < count)
    {
        const auto frames = std::min<std::uint64_t> (count - done, framesPerStagingRead);
        const auto bytes = (std::size_t) frames * frameBytes;
        const auto at = firstByte + done * (std::uint64_t) frameSize;

        // The last read of a run also fetches the frames after it, when the sample has them.
        const bool last = done + frames == count;
        const auto extra = ReadScratch::kAheadFrames * frameBytes;
        // A last chunk that nearly fills the staging buffer has no room for the extra frames and
        // goes without them.
        const bool readAhead = last && position + count + ReadScratch::kAheadFrames <= frameCount
                            && bytes + extra <= staging.size();
        const auto got = file->readAt (at, staging.data(), bytes + (readAhead ? extra : 0));
        if (readAhead && got == bytes + extra)
        {
            std::memcpy (scratch.ahead, staging.data() + bytes, extra);
            scratch.aheadFile = file.get();
            scratch.aheadGeneration = generation;
            scratch.aheadOffset = at + bytes;
            scratch.aheadBytes = extra;
        }
        // Only the bytes the file did not give are cleared: the staging buffer is large, reads are frequent.
        if (got < bytes)
            std::memset (staging.data() + got, 0, bytes - got);
        // min leaves out the extra frames, which were not asked for. The division drops a frame
        // the file cuts short: 10 bytes of 4-byte frames count as 2.
        const auto gotFrames = (std::uint64_t) (std::min (got, bytes) / frameBytes);
        const auto samples = (std::size_t) gotFrames * (std::size_t) channelCount;
        float* out = destination + (std::size_t) done * (std::size_t) channelCount;
        if (is16Bit)
            convert16 (staging.data(), out, samples);
        else
            convert24 (staging.data(), out, samples);
        done += gotFrames;
        if (gotFrames < frames)
            break;
    }
    currentFrame = position + done;
    return done;
}

std::uint64_t KQWaveReader::readFrames (float* buffer, std::uint64_t position, std::uint64_t count, int loopMode,
                                        std::int64_t loopStart, std::int64_t loopEnd, bool followLoop,
                                        std::uint64_t* framesWritten) noexcept
{
    if (framesWritten != nullptr)
        *framesWritten = 0;
    if (! openFlag || position >= frameCount || buffer == nullptr)
        return position;

    // The loop end is exclusive, so it may equal frameCount. Both ends are known to be
    // non-negative before the cast to unsigned.
    const bool loopInside = loopStart >= 0 && loopStart < loopEnd && (std::uint64_t) loopEnd <= frameCount;
    const bool pastLoop = loopInside && position > (std::uint64_t) loopEnd;
    const bool looping = loopMode != 0 && loopInside && ! pastLoop && (loopMode != 1 || followLoop);

    if (! looping)
    {
        const auto got = readLinear (buffer, position, count);
        if (framesWritten != nullptr)
            *framesWritten = got;
        return position + got;
    }

    const auto start = (std::uint64_t) loopStart;
    const auto end = (std::uint64_t) loopEnd;
    // A loop start closer than 441 frames to the beginning shortens the fade to what lies before
    // it: start 100 gives 100 frames, start 0 none. As fadeFrames <= start < end, fadeBegin cannot
    // wrap below 0.
    const auto fadeFrames = std::min<std::uint64_t> ((std::uint64_t) kqsample::kLoopCrossfadeFrames, start);
    const auto fadeBegin = end - fadeFrames;
    const auto channels = (std::size_t) channelCount;
    float* fade = nullptr;

    std::uint64_t pos = position, done = 0;
    while (done < count)
    {
        if (pos == end)
            pos = start;

        const auto want = std::min (count - done, end - pos);
        float* out = buffer + (std::size_t) done * channels;
        const auto got = readLinear (out, pos, want);

        if (fadeFrames > 0 && pos + got > fadeBegin)
        {
            // Loaded at most once per call, when a stretch first touches the fade. Frames the file
            // does not give become silence, so leftovers of an earlier read are not mixed in.
            if (fade == nullptr)
            {
                fade = threadScratch().crossfade.data();
                const auto fadeGot = readLinear (fade, start - fadeFrames, fadeFrames);
                std::fill (fade + fadeGot * channels, fade + fadeFrames * channels, 0.0f);
            }
            for (auto f = std::max (pos, fadeBegin); f < pos + got; ++f)
            {
                // With 441 fade frames, k = 0 keeps the loop's own frame whole, and k = 440 keeps
                // 1/441 of it and takes 440/441 of frame start - 1. The next frame played is
                // start, so the wrap joins two neighbouring frames.
                const auto k = f - fadeBegin;
                const float keep = (float) (fadeFrames - k) / (float) fadeFrames;
                const float take = (float) k / (float) fadeFrames;
                float* frame = out + (std::size_t) (f - pos) * channels;
                for (std::size_t c = 0; c < channels; ++c)
                    frame[c] = keep * frame[c] + take * fade[k * channels + c];
            }
        }

        done += got;
        pos += got;
        // A short stretch means the file ran out; going on would repeat the same failing read
        // without progress.
        if (got < want)
            break;
    }
    // Wrapped before returning too: with a loop that ends at frameCount, the next call would
    // otherwise arrive with position == frameCount and be turned away by the check at the top.
    if (pos == end)
        pos = start;

    // Set again here because readLinear moved it, and the read of the fade source leaves it near
    // the loop start.
    currentFrame = pos;
    if (framesWritten != nullptr)
        *framesWritten = done;
    return pos;
}
