// zevhost: a headless plug-in host for tests, the demo and measurements.
#include "tools/zevhost/HostCore.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
/** The longest render: an hour of stereo floats at 48 kHz is 1.4 GB. */
constexpr double kMaxRenderSeconds = 3600.0;

/** The number `text` starts with and how many decimals it is written with; false when it starts with none. */
bool leadingNumber (const juce::String& text, double& value, int& decimals, bool& whole)
{
    const auto utf8 = text.trim().toStdString();
    char* end = nullptr;
    value = std::strtod (utf8.c_str(), &end);
    if (end == utf8.c_str() || ! std::isfinite (value))
        return false;
    const std::string written (utf8.c_str(), (std::size_t) (end - utf8.c_str()));
    const auto point = written.find ('.');
    decimals = point == std::string::npos ? 0 : (int) (written.size() - point - 1);
    whole = *end == 0;
    return true;
}

/** Whether the parameter now shows `text`: the same words, or the same number to the precision it shows.
    A text the parameter cannot read still sets a value (JUCE falls back to the digits in it, or to 0), so
    a misspelt choice or a number out of range would otherwise pass unnoticed. */
bool shows (const juce::AudioProcessorParameter& p, const juce::String& text)
{
    const auto shown = p.getCurrentValueAsText().trim();
    if (shown.equalsIgnoreCase (text))
        return true;
    double given = 0.0, now = 0.0;
    int givenDecimals = 0, decimals = 0;
    bool givenWhole = false, shownWhole = false;
    return leadingNumber (text, given, givenDecimals, givenWhole) && givenWhole
           && leadingNumber (shown, now, decimals, shownWhole)
           && std::abs (given - now) <= 0.5 * std::pow (10.0, -decimals) * (1.0 + 1.0e-9);
}

int usage()
{
    std::cerr << "usage: zevhost --plugin FILE [--info] [--params] [--state-in FILE] [--param NAME=VALUE]...\n"
                 "               [--param-file FILE]...\n"
                 "               [--midi FILE | --note N] [--seconds S] [--rate HZ] [--block N] [--vary-blocks]\n"
                 "               [--realtime] [--warm-up] [--out WAV] [--state-out FILE] [--state-xml-out FILE]\n"
                 "  --param sets a host parameter by name, to a value as --params shows it (its text);\n"
                 "  --param-file takes NAME=VALUE lines from a file (blank lines and # comments left out)\n"
                 "  --warm-up renders an untimed block of silence first, so the speed leaves out loading\n"
                 "               [--chunk-in FILE] [--chunk-out FILE]\n"
                 "  --state-xml-out writes the state as an XML file, for a state JUCE keeps as XML\n"
                 "  --chunk-in and --chunk-out hand over the plug-in's own state without the host's framing\n";
    return 2;
}

bool isVst3 (juce::AudioPluginInstance& plugin) { return plugin.getPluginDescription().pluginFormatName == "VST3"; }

/** The plug-in's own state as it gives it to a host (a VST3 component's data, a VST2 chunk), without the
    host's framing. */
bool getPluginChunk (juce::AudioPluginInstance& plugin, juce::MemoryBlock& chunk)
{
    if (! isVst3 (plugin))
        return juce::VSTPluginFormat::getChunkData (&plugin, chunk, false);
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    const auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    return component != nullptr && chunk.fromBase64Encoding (component->getAllSubText());
}

/** Hands the plug-in a state of its own as a host would, bytes unchecked: the test of what the plug-in does
    with a corrupted one. */
void setPluginChunk (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    if (! isVst3 (plugin))
    {
        juce::VSTPluginFormat::setChunkData (&plugin, chunk.getData(), (int) chunk.getSize(), false);
        return;
    }
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock framed;
    juce::AudioProcessor::copyXmlToBinary (state, framed);
    plugin.setStateInformation (framed.getData(), (int) framed.getSize());
}

int fail (const juce::String& message, int code = 1)
{
    std::cerr << "zevhost: " << message << "\n";
    return code;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    auto value = [&] (const char* name) -> juce::String {
        const int i = args.indexOf (name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
    };
    auto has = [&] (const char* name) { return args.contains (name); };

    const auto pluginPath = value ("--plugin");
    if (pluginPath.isEmpty())
        return usage();

    zevhost::RenderSettings settings;
    if (has ("--rate"))
        settings.sampleRate = value ("--rate").getDoubleValue();
    if (has ("--block"))
        settings.blockSize = value ("--block").getIntValue();
    if (has ("--seconds"))
        settings.seconds = value ("--seconds").getDoubleValue();
    if (! std::isfinite (settings.seconds) || settings.seconds > kMaxRenderSeconds)
        return fail ("--seconds takes at most " + juce::String ((int) kMaxRenderSeconds), 2);
    settings.varyBlockSize = has ("--vary-blocks");
    settings.warmUp = has ("--warm-up");
    // Rendering to a file is a bounce: the plug-in is told it is not real time unless asked otherwise.
    const bool realtime = has ("--realtime");
    if (settings.sampleRate < 8000.0 || settings.sampleRate > 768000.0 || settings.blockSize < 1
        || settings.blockSize > 65536)
        return fail ("rate or block size out of range", 2);

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    juce::String error;
    const auto pluginFile = juce::File::getCurrentWorkingDirectory().getChildFile (pluginPath);
    auto plugin = zevhost::loadPluginFile (formats, pluginFile, settings.sampleRate, settings.blockSize, error);
    if (plugin == nullptr)
        return fail (error, 3);

    if (has ("--state-in"))
    {
        juce::MemoryBlock state;
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (value ("--state-in")).loadFileAsData (state))
            return fail ("cannot read the state file " + value ("--state-in"));
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }
    if (has ("--chunk-in"))
    {
        juce::MemoryBlock chunk;
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (value ("--chunk-in")).loadFileAsData (chunk))
            return fail ("cannot read the chunk file " + value ("--chunk-in"));
        setPluginChunk (*plugin, chunk);
    }

    // Parameters as a host's automation sets them: by name, from the value's text. A file of settings
    // holds one NAME=VALUE a line; blank lines and lines starting with # are left out.
    juce::StringArray settingsToApply;
    for (int i = 0; i + 1 < args.size(); ++i)
    {
        if (args[i] == "--param")
            settingsToApply.add (args[i + 1]);
        if (args[i] != "--param-file")
            continue;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1]);
        if (! file.existsAsFile())
            return fail ("cannot read the parameter file " + args[i + 1], 2);
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        for (auto line : lines)
            if (line = line.trim(); line.isNotEmpty() && ! line.startsWith ("#"))
                settingsToApply.add (line);
    }
    for (const auto& setting : settingsToApply)
    {
        const auto name = setting.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto text = setting.fromFirstOccurrenceOf ("=", false, false).trim();
        if (name.isEmpty() || ! setting.contains ("="))
            return fail ("--param takes NAME=VALUE, not " + setting, 2);
        juce::AudioProcessorParameter* found = nullptr;
        for (auto* p : plugin->getParameters())
            if (found == nullptr && p->getName (256) == name)
                found = p;
        if (found == nullptr)
            return fail ("no parameter named " + name + " (see --params)", 2);
        found->setValueNotifyingHost (found->getValueForText (text));
        if (! shows (*found, text))
            return fail (name + " cannot be set to " + text + ": it reads as "
                             + found->getCurrentValueAsText().trim() + " (see --params)",
                         2);
    }

    // The instrument's buses are not active by default; a DAW activates them, and so do we.
    plugin->enableAllBuses();
    plugin->setPlayConfigDetails (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels(),
                                  settings.sampleRate, settings.blockSize);
    plugin->setNonRealtime (! realtime);
    plugin->prepareToPlay (settings.sampleRate, settings.blockSize);

    if (has ("--info"))
    {
        const auto desc = plugin->getPluginDescription();
        std::cout << "format: " << desc.pluginFormatName << "\n"
                  << "name: " << plugin->getName() << "\n"
                  << "maker: " << desc.manufacturerName << "\n"
                  << "parameters: " << plugin->getParameters().size() << "\n"
                  << "latency: " << plugin->getLatencySamples() << "\n"
                  << "outputs: " << plugin->getTotalNumOutputChannels() << "\n"
                  << "midi in: " << (plugin->acceptsMidi() ? "yes" : "no") << "\n";
    }

    if (has ("--params"))
        for (auto* p : plugin->getParameters())
            std::cout << "param " << p->getParameterIndex() << "\t" << p->getName (256) << "\t"
                      << p->getValue() << "\t" << p->getCurrentValueAsText() << "\n";

    juce::MidiMessageSequence sequence;
    if (has ("--midi"))
    {
        if (! zevhost::readMidiFile (juce::File::getCurrentWorkingDirectory().getChildFile (value ("--midi")),
                                     sequence, error))
            return fail (error, 4);
        // Delta times near the format's limit make a file last for years: its length in samples would
        // overflow, and a render of it could not be held in memory.
        const double seconds = sequence.getEndTime() + settings.tailSeconds;
        if (! std::isfinite (seconds) || seconds > kMaxRenderSeconds)
            return fail ("the MIDI file lasts " + juce::String (seconds, 0) + " s, longer than the "
                             + juce::String ((int) kMaxRenderSeconds) + " s zevhost renders",
                         4);
    }
    else if (has ("--note"))
    {
        const int note = juce::jlimit (0, 127, value ("--note").getIntValue());
        sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
        sequence.addEvent (juce::MidiMessage::noteOff (1, note), 1.0);
        sequence.updateMatchedPairs();
    }

    if (has ("--out") || has ("--midi") || has ("--note") || has ("--seconds"))
    {
        auto result = zevhost::render (*plugin, sequence, settings);
        const double length = result.audio.getNumSamples() / settings.sampleRate;
        std::cout << "rendered: " << result.audio.getNumSamples() << " samples, " << length << " s, "
                  << (result.renderSeconds > 0.0 ? length / result.renderSeconds : 0.0) << "x real time\n";
        std::cout << "cpu: " << result.cpuSeconds << " s of every thread, "
                  << (result.cpuSeconds > 0.0 ? length / result.cpuSeconds : 0.0) << "x real time\n";
        float peak = 0.0f;
        double squares = 0.0;
        for (int c = 0; c < result.audio.getNumChannels(); ++c)
        {
            peak = juce::jmax (peak, result.audio.getMagnitude (c, 0, result.audio.getNumSamples()));
            const float rms = result.audio.getRMSLevel (c, 0, result.audio.getNumSamples());
            squares += (double) rms * rms;
        }
        const double rms = std::sqrt (squares / juce::jmax (1, result.audio.getNumChannels()));
        int notes = 0;
        for (const auto* e : sequence)
            notes += e->message.isNoteOn() ? 1 : 0;
        std::cout << "notes: " << notes << "\n"
                  << "peak: " << peak << " (" << juce::Decibels::gainToDecibels (peak) << " dBFS)\n"
                  << "rms: " << rms << " (" << juce::Decibels::gainToDecibels ((float) rms) << " dBFS)\n";

        if (has ("--out") && ! zevhost::writeWav (juce::File::getCurrentWorkingDirectory().getChildFile (value ("--out")),
                                                  result.audio, settings.sampleRate, error))
            return fail (error);
    }

    plugin->releaseResources();

    if (has ("--state-out"))
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (value ("--state-out")).replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write the state file " + value ("--state-out"));
    }
    if (has ("--chunk-out"))
    {
        juce::MemoryBlock chunk;
        if (! getPluginChunk (*plugin, chunk))
            return fail ("the plug-in gave no state");
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (value ("--chunk-out")).replaceWithData (chunk.getData(), chunk.getSize()))
            return fail ("cannot write the chunk file " + value ("--chunk-out"));
    }
    if (has ("--state-xml-out"))
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        // A hosted VST3 keeps the plug-in's own state as the component's data inside the host's XML.
        if (xml != nullptr && xml->hasTagName ("VST3PluginState"))
        {
            juce::MemoryBlock component;
            const auto* data = xml->getChildByName ("IComponent");
            xml = data != nullptr && component.fromBase64Encoding (data->getAllSubText())
                      ? juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize())
                      : nullptr;
        }
        if (xml == nullptr)
            return fail ("the plug-in's state is not kept as XML");
        if (! xml->writeTo (juce::File::getCurrentWorkingDirectory().getChildFile (value ("--state-xml-out"))))
            return fail ("cannot write the state file " + value ("--state-xml-out"));
    }
    return 0;
}
