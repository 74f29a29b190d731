#pragma once

// The heaviest states a host can hand the plug-in: the largest riff an editor can make (256 measures of
// sixteenth notes on every string, a bend curve through the whole riff, busy controller lanes), a riff at the
// sizes the state reader lets through, every parameter written many times over. The processor's tests check
// how long the host's thread waits for them, bench/state_load_bench.cpp gives the figures.

#include "riffer/ControllerLanes.h"
#include "riffer/RiffDocument.h"
#include "riffer/ZUNRiffer.h"
#include "tables/SharedVocabulary.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <memory>
#include <string>

namespace zev::test
{
/** 256 measures of 4/4, a sixteenth note on each of the four strings at every step (16,384 notes), a point
    every 20 ticks in the bend lane and every 48 ticks in four controller lanes. */
inline std::unique_ptr<juce::XmlElement> largestEditorRiff()
{
    ZUNRiffer riffer;
    riffer.setGeneratorHeld (true);
    auto& content = riffer.getContent();
    content.setMeasureCount (256);
    riffer.contentChanged();
    const int length = content.getLengthInTicks();
    {
        const RiffContent::IndexBatch batch (content);
        for (int tick = 0, step = 0; tick + 120 <= length; tick += 120, ++step)
            for (int string = 0; string < 4; ++string)
            {
                auto n = riffer.makeToneNote (tick, 60 + (step * 7 + string) % 60, string, (step + string * 3) % 12);
                n->end = tick + 110;
                content.addNote (n);
            }
    }
    auto& edits = riffer.getEditController();
    edits.beginTransaction ("Draw", true);
    const auto curve = [&] (int lane, int every, float centre, float swing) {
        std::vector<std::pair<int, float>> shape;
        for (int tick = 0; tick < length; tick += every)
            shape.emplace_back (tick, centre + swing * std::sin ((float) tick * 0.003f));
        edits.addCCCurve (lane, ControlPoint::curve, ControlPoint::stair, shape);
    };
    curve (kBendLane, 20, 0.0f, 6.0f);
    for (const int lane : { 2, 8, 12, 65 })
        curve (lane, 48, 64.0f, 60.0f);
    auto riff = writeRiffXml (content);
    riffer.setGeneratorHeld (false);
    return riff;
}

/** A riff document of `points` bend points and `notes` notes, each as small as the reader takes them, as
    text: near the state reader's limits (a million nodes) with 200,000 points and 50,000 notes. */
inline std::string riffTextAtTheLimits (int points, int notes)
{
    std::string text = "<Riff Measures=\"256\" Time-Signature=\"4/4\" Ver=\"2.1\" PPQBase=\"480\" numStr=\"4\">";
    text.reserve ((size_t) points * 40 + (size_t) notes * 60 + 256);
    const int length = 256 * 1920;
    for (int s = 0; s < 4; ++s)
    {
        text += "<String ID=\"" + std::to_string (4 - s) + "\">";
        const int perString = notes / 4;
        for (int i = 0; i < perString; ++i)
        {
            const int begin = (int) ((long long) i * length / juce::jmax (1, perString));
            text += "<Note Begin=\"" + std::to_string (begin) + "\" End=\"" + std::to_string (begin + 8) + "\" Fret=\""
                    + std::to_string ((i + s) % 12) + "\"/>";
        }
        text += "</String>";
    }
    const auto bendTag = "cc-" + kMidiCcKeys[kBendLane].toStdString();
    text += "<" + bendTag + ">";
    for (int i = 0; i < points; ++i)
        text += "<p tick=\"" + std::to_string ((int) ((long long) i * length / juce::jmax (1, points))) + "\" value=\""
                + std::to_string ((i * 37) % 25 - 12) + "\"/>";
    text += "</" + bendTag + "></Riff>";
    return text;
}

/** `state` with its "Riff" child replaced by `riff`. */
inline void replaceRiff (juce::XmlElement& state, std::unique_ptr<juce::XmlElement> riff)
{
    if (auto* old = state.getChildByName ("Riff"))
        state.removeChildElement (old, true);
    state.addChildElement (riff.release());
}

/** `state`'s "Parameter" children repeated until the state holds about `nodes` nodes. */
inline void repeatParameters (juce::XmlElement& state, int nodes)
{
    juce::OwnedArray<juce::XmlElement> parameters;
    for (auto* child : state.getChildWithTagNameIterator ("Parameter"))
        parameters.add (new juce::XmlElement (*child));
    if (parameters.isEmpty())
        return;
    for (int made = 0; made < nodes; made += 4)
        state.prependChildElement (new juce::XmlElement (*parameters[(made / 4) % parameters.size()]));   // appends walk the list
}

/** JUCE's binary form of a text, whatever the text. */
inline juce::MemoryBlock binaryStateText (const std::string& text)
{
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out (chunk, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return chunk;
}
} // namespace zev::test
