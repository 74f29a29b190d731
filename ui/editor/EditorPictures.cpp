#include "ui/editor/EditorPictures.h"

#include <algorithm>
#include <thread>

namespace
{
// Next to the address key the kit's cache uses for the full-size picture.
juce::int64 halfSizeKey (const void* data) noexcept { return (juce::int64) (juce::pointer_sized_int) data + 1; }

juce::Image makeHalfSize (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    auto full = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    if (! full.isValid())
        return {};
    // Bilinear at exactly one half averages each 2 x 2 block, as drawing the full picture at half size does.
    return full.rescaled (std::max (1, full.getWidth() / 2), std::max (1, full.getHeight() / 2),
                          juce::Graphics::mediumResamplingQuality);
}
} // namespace

juce::Image halfSizePicture (const void* data, int size)
{
    auto cached = juce::ImageCache::getFromHashCode (halfSizeKey (data));
    if (cached.isValid())
        return cached;
    auto half = makeHalfSize (data, size);
    if (half.isValid())
        juce::ImageCache::addImageToCache (half, halfSizeKey (data));
    return half;
}

void prepareHalfSizePictures (const std::vector<std::pair<const void*, int>>& pictures,
                              const std::vector<std::pair<const void*, int>>& fullSize)
{
    struct Job
    {
        const void* data;
        int size;
        juce::int64 key;
        bool half;
        juce::Image made;
    };
    std::vector<Job> missing;
    for (const auto& p : pictures)
        if (! juce::ImageCache::getFromHashCode (halfSizeKey (p.first)).isValid())
            missing.push_back ({ p.first, p.second, halfSizeKey (p.first), true, {} });
    // The key juce::ImageCache::getFromMemory looks a picture up by: its data's address.
    for (const auto& p : fullSize)
        if (p.first != nullptr && p.second > 0
            && ! juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) p.first).isValid())
            missing.push_back ({ p.first, p.second, (juce::int64) (juce::pointer_sized_int) p.first, false, {} });
    if (missing.empty())
        return;

    // Decoding and halving touch nothing shared; the cache is filled here, on the message thread.
    const size_t workers = std::min<size_t> (4, missing.size());
    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers; ++w)
        threads.emplace_back ([&, w] {
            for (size_t i = w; i < missing.size(); i += workers)
            {
                auto& job = missing[i];
                job.made = job.half ? makeHalfSize (job.data, job.size)
                                    : juce::ImageFileFormat::loadFrom (job.data, (size_t) job.size);
            }
        });
    for (auto& t : threads)
        t.join();
    for (const auto& job : missing)
        if (job.made.isValid())
            juce::ImageCache::addImageToCache (job.made, job.key);
}
