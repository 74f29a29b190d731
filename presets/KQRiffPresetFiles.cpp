/*
 * Fills a riff header straight from the outer element's attributes, taking them as they stand.
 */
#include "presets/KQRiffPresetFiles.h"

#include "presets/PresetPaths.h"

namespace zev::presets
{
KQRiffHeader readPlainRiffHeader (const juce::XmlElement& outer)
{
    KQRiffHeader h;
    h.key = outer.getStringAttribute ("Key");
    h.type = outer.getStringAttribute ("Type");
    h.quantize = outer.getStringAttribute ("Quantize");
    h.timeSignature = outer.getStringAttribute ("Time-Signature");
    h.chord = outer.getStringAttribute ("Chord");
    h.inst = outer.getStringAttribute ("Inst");
    // A missing attribute would parse as 0, so the defaults of 60 and 1 are replaced only when it
    // exists.
    if (outer.hasAttribute ("Tempo"))
        h.tempo = parseInteger (outer.getStringAttribute ("Tempo"));
    if (outer.hasAttribute ("Measures"))
        h.measures = parseInteger (outer.getStringAttribute ("Measures"));
    return h;
}
} // namespace zev::presets
