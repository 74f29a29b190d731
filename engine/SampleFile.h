#pragma once

// Compact sample files and the reader of one sample inside them.
//
// A compact file holds many samples, each a 32-byte header followed by little-endian PCM:
//   0  18  magic "kqwvPleaseDontHack"
//  18   1  channel count (1 or 2)
//  19   1  bytes per sample (2 or 3)
//  20   8  frame count, unsigned, not 0
//  28   4  tag "boom"
//  32      interleaved signed PCM
//
// Reads use positional I/O, so regions that share one handle never race on a file position, and every
// thread that reads audio has its own staging and crossfade buffers. The audio thread never reads audio:
// it only opens and closes handles at voice start and end.

#include "platform/SpinLock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace kqsample
{
inline constexpr int kHeaderBytes = 32;
inline constexpr int kMagicBytes = 18;
inline constexpr const char* kMagic = "kqwvPleaseDontHack";
inline constexpr const char* kTag = "boom";
inline constexpr int kStagingBufferBytes = 262272;  // a whole number of frames for every frame size
inline constexpr int kLoopCrossfadeFrames = 441;
inline constexpr float kSampleRate = 44100.0f;
inline constexpr int kMaxChannels = 2;
} // namespace kqsample

/** One compact sample file of a database, shared by every region that points into it. The handle is
    opened on the first open request and closed when the last one is given back. */
class KQDBFile
{
public:
    /** Builds a closed file. `fullPath` may be empty (a name that could not be placed in the instrument
        folder): such a file never opens. Loader thread; allocates. */
    KQDBFile (juce::String databaseName, juce::String fileName, const juce::File& fullPath);

    /** Closes the handle whatever the use count. Loader or message thread. */
    ~KQDBFile();

    /** Adds one use, opening the handle for the first. Returns whether the handle is open. Any thread
        (the audio thread at voice start); takes the file's spin lock; never allocates. */
    bool open() noexcept;

    /** Gives back one use; the last closes the handle. Returns the new use count, or the result of the
        system close when it closed. Any thread; takes the file's spin lock. */
    int close() noexcept;

    /** Closes the handle without touching the use count or the open flag. Any thread; spin lock. */
    void forceClose() noexcept;

    bool isOpen() const noexcept { return openFlag.load (std::memory_order_acquire) != 0; }
    int getUseCount() const noexcept { return useCount.load (std::memory_order_acquire); }

    /** Reads up to `bytes` at an absolute byte offset; returns the bytes read (0 when closed or at the end).
        Safe from several threads at once on one handle. Loader or disk thread; never allocates. */
    std::size_t readAt (std::uint64_t offset, void* destination, std::size_t bytes) const noexcept;

    /** Size of the open file in bytes, -1 while closed. Any thread. */
    std::int64_t getSizeInBytes() const noexcept;

    const juce::String& getDatabaseName() const noexcept { return databaseName; }
    const juce::String& getFileName() const noexcept { return fileName; }
    const juce::String& getFullPath() const noexcept { return fullPathText; }

private:
    const juce::String databaseName, fileName, fullPathText;
    const std::string nativePath;               // prepared here, so an open on the audio thread never allocates
    std::atomic<int> handle { -1 };
    std::atomic<int> useCount { 0 };
    std::atomic<int> openFlag { 0 };
    KQSpinLock lock;

    void closeHandleLocked() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQDBFile)
};

/** The reader of one sample inside a compact file: checks its header and reads frames as interleaved
    floats in -1..1, following the sample's loop with a crossfade of up to 441 frames before the loop end. */
class KQWaveReader
{
public:
    /** Why the last openSample failed; `ok` after a success. */
    enum class HeaderResult { ok, noFile, cannotOpen, shortHeader, badMagic, badChannels, badWidth,
                              badFrameCount, badTag, pastEndOfFile };

    KQWaveReader() = default;

    /** Opens the file, checks the header at `offset` and closes the file again; true when the header was
        accepted. A header whose frames would run past the end of the file is refused too, so a corrupt
        frame count can never size a buffer. Loader thread; the file's spin lock and file I/O. */
    bool openSample (std::shared_ptr<KQDBFile> file, std::uint64_t offset, std::uint64_t startFrame);

    /** Sets the frame that a read without an explicit position would continue from. Any thread. */
    void seek (std::uint64_t frame) noexcept { currentFrame = frame; }

    /** Reads `count` frames from frame `position` into `buffer` (room for count x channels floats) and
        returns the frame from which the next read continues. Loop mode 0 never loops, 1 loops only with
        `followLoop`, any other mode whenever a read reaches the loop end; a looping read wraps as often
        as it reaches the loop end and crossfades the frames before it towards the frames before the loop
        start. A read starting after the loop end, or with a loop that does not lie inside the sample,
        reads straight on. Never writes more than `count` frames; `framesWritten` (optional) tells how
        many were written, which is fewer only at the end of the sample or of the file.
        Loader or disk thread; file I/O; never allocates after the thread's first read. */
    std::uint64_t readFrames (float* buffer, std::uint64_t position, std::uint64_t count, int loopMode,
                              std::int64_t loopStart, std::int64_t loopEnd, bool followLoop,
                              std::uint64_t* framesWritten = nullptr) noexcept;

    /** PCM to float: 16-bit s becomes s x 2^-15; 24-bit bytes b0 b1 b2 become the signed 32-bit value
        (b2 << 24 | b1 << 16 | b0 << 8) x 2^-31. Exact. Any thread; never allocates. */
    static void convert16 (const std::uint8_t* source, float* destination, std::size_t samples) noexcept;
    static void convert24 (const std::uint8_t* source, float* destination, std::size_t samples) noexcept;

    bool isOpen() const noexcept { return openFlag; }
    int getChannelCount() const noexcept { return channelCount; }
    int getSampleWidth() const noexcept { return is16Bit ? 2 : 3; }
    int getFrameSize() const noexcept { return frameSize; }
    std::uint64_t getFrameCount() const noexcept { return frameCount; }
    std::uint64_t getSampleOffset() const noexcept { return sampleOffset; }
    std::uint64_t getCurrentFrame() const noexcept { return currentFrame; }
    float getSampleRate() const noexcept { return sampleRate; }
    HeaderResult getHeaderResult() const noexcept { return headerResult; }
    const std::shared_ptr<KQDBFile>& getFile() const noexcept { return file; }

    /** Text of a header result, for diagnostics. */
    static const char* describe (HeaderResult) noexcept;

private:
    std::uint64_t sampleOffset = 0;
    int channelCount = 0;
    std::uint64_t frameCount = 0;
    bool openFlag = false;
    float sampleRate = kqsample::kSampleRate;
    std::shared_ptr<KQDBFile> file;
    std::uint64_t startFrame = 0;
    std::uint64_t dataOffset = 0;
    int frameSize = 0;
    std::uint64_t currentFrame = 0;
    bool is16Bit = true;
    std::uint32_t framesPerStagingRead = 0;
    HeaderResult headerResult = HeaderResult::noFile;

    std::uint64_t readLinear (float* destination, std::uint64_t position, std::uint64_t count) noexcept;

    JUCE_LEAK_DETECTOR (KQWaveReader)
};
