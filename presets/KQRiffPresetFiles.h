#pragma once

// What the riff preset manager needs of the riff reader and writer: which file extensions hold riff
// documents, the riff header fields the preset lists show, and saving the riffer's riff as a preset. The
// plug-in implements it above the presets over the riff document format; without it the riff presets are
// listed from the outer element's attributes as they stand and cannot be saved.

#include <juce_core/juce_core.h>

/** The header fields of a riff document that the preset lists show. */
struct KQRiffHeader
{
    juce::String key, type, quantize, timeSignature, chord, inst;
    int tempo = 60;
    int measures = 1;
};

class KQRiffPresetFiles
{
public:
    /** True when the riff reader reads documents with this file extension (given without the dot; compare
        it ignoring case). Message thread; no file I/O. */
    virtual bool readsRiffExtension (const juce::String& extension) const = 0;

    /** The header fields of a riff document as the riff reader understands them (older document versions
        and sibling instruments included), from the document's outer element: its attributes only, no
        children. False when the element is not a riff document the reader reads; `header` may then be
        partly filled. Message thread; no file I/O. */
    virtual bool readRiffHeader (const juce::XmlElement& outer, const juce::String& extension,
                                 KQRiffHeader& header) const = 0;

    /** Gives the riffer's riff the folder, name (without extension), author, category index (into the
        preset genres) and type index (into the riff types), writes it as `folder` + separator + name +
        ".briff" through a temporary file that then replaces the target, keeping the "Rating" of a file it
        replaces, and makes `folder` the plug-in's riff folder. The full path written, or empty when it
        could not be written (the riff folder then stays). Message thread; file I/O. */
    virtual juce::String saveRiffPreset (const juce::String& folder, const juce::String& name,
                                         const juce::String& author, int categoryIndex, int typeIndex) = 0;

protected:
    ~KQRiffPresetFiles() = default;
};

namespace zev::presets
{
/** The header as the outer element's attributes give it, with the defaults tempo 60 and 1 measure; used
    for riff files when no riff reader describes them. Any thread. */
KQRiffHeader readPlainRiffHeader (const juce::XmlElement& outer);
} // namespace zev::presets
