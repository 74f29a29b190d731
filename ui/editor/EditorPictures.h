#pragma once

// The editor's large pictures are made at twice the screen resolution and always drawn at half size. Drawing
// them scaled at every repaint of a vibrating string or a meter would resample the same pixels thirty times a
// second, so the editor keeps their half-size copies in JUCE's image cache and blits those. Message thread.

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

/** The embedded picture at half its pixel size (integer halves), made once and shared through the image
    cache; a null image for data that does not decode. */
juce::Image halfSizePicture (const void* data, int size);

/** Makes the half-size copies of several pictures, and decodes others at full size (the film strips the
    widgets take through the kit's cache, loadCachedImage), side by side on a few threads, so that a window
    opening with a cold cache waits for the largest alone. Returns when all are in the cache. */
void prepareHalfSizePictures (const std::vector<std::pair<const void*, int>>& pictures,
                              const std::vector<std::pair<const void*, int>>& fullSize = {});
