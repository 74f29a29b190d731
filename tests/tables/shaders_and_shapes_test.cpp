/*
 * Guards the shader texts and the circular fretboard marks. A byte count, a hash and a line count
 * pin each shader as a whole, so a single changed character fails; further tests look for the
 * declarations and formulas that the drawing code depends on, which tells more about what broke
 * than a hash can. No OpenGL context is needed, since the shaders are treated as text and never
 * compiled. The marks are tested as geometry, by bounds and by points inside and outside.
 */
#include "tables/FretboardShapes.h"
#include "tables/ShaderSources.h"
#include "tests/tables/TableExpect.h"

namespace
{
// 64-bit FNV-1a over the UTF-8 bytes: xor the byte in, then multiply, in that order. Overflow is
// intended, since unsigned arithmetic wraps modulo 2 to the 64. Empty text returns the starting
// value.
juce::uint64 fnv1a (const juce::String& text)
{
    juce::uint64 hash = 0xcbf29ce484222325ull;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        // The cast matters where char is signed: a byte above 0x7f would otherwise be
        // sign-extended and flip the upper bits of the hash.
        hash ^= (juce::uint8) *p;
        hash *= 0x100000001b3ull;
    }
    return hash;
}
}

TEST (ShaderSources, TextsAreExact)
{
    // Byte counts and FNV-1a hashes taken from the published texts by a separate script.
    const struct { const juce::String& source; const char* name; size_t bytes; juce::uint64 hash; int lines; } cases[] = {
        { kSpectrumVertexShader, "spectrum", 603, 0x1dcf881be9c9b1f6ull, 19 },
        { kClipBelowFragmentShader, "clip below", 159, 0x3bf5c47551105c0bull, 8 },
        { kCircleVertexShader, "circle", 344, 0x7a0fe8547d71ac57ull, 13 },
        { kFillFragmentShader, "fill", 65, 0x77de31a3a351b41cull, 5 },
        { kAmplitudeLineVertexShader, "amplitude line", 309, 0x2198b20d32ddbbceull, 12 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.source.getNumBytesAsUTF8(), c.bytes);
        EXPECT_EQ (fnv1a (c.source), c.hash);
        // The text ends in a newline, after which fromLines adds one more empty line; the - 1
        // takes it off.
        EXPECT_EQ (juce::StringArray::fromLines (c.source).size() - 1, c.lines);
        EXPECT_TRUE (c.source.endsWith ("}\n"));
    }
}

TEST (ShaderSources, DeclareWhatEachViewBinds)
{
    // Pairs the two shaders of a view with the names its code binds. A name that is not declared
    // would have no location to bind to.
    const struct
    {
        const juce::String& vertex;
        const juce::String& fragment;
        std::vector<const char*> attributes;
        std::vector<const char*> uniforms;
    } views[] = {
        { kSpectrumVertexShader, kClipBelowFragmentShader, { "amplitude", "frequency" },
          { "sourceColour", "xRange", "yRange", "freqInLog10Range", "fftLength", "fragYRange" } },
        { kCircleVertexShader, kFillFragmentShader, { "radius", "angleIndex" }, { "centerPosition", "heightOverWidth" } },
        { kAmplitudeLineVertexShader, kClipBelowFragmentShader, { "amplitude", "pointX" },
          { "sourceColour", "yRange", "fragYRange" } }
    };

    // Looks for a line of exactly three words, kind, type and name, such as "uniform vec2
    // xRange;". The type is ignored. An added precision qualifier makes four words, and a double
    // space adds an empty one, so either would count as not declared.
    const auto declares = [] (const juce::String& source, const char* kind, const char* name)
    {
        for (const auto& line : juce::StringArray::fromLines (source))
        {
            const auto words = juce::StringArray::fromTokens (line.trim().upToFirstOccurrenceOf (";", false, false), " ", "");
            if (words.size() == 3 && words[0] == kind && words[2] == name)
                return true;
        }
        return false;
    };

    for (const auto& v : views)
    {
        // Attributes are inputs of the vertex stage, so just that source is searched; a uniform
        // may be declared in either stage.
        for (auto* a : v.attributes)
            EXPECT_TRUE (declares (v.vertex, "attribute", a)) << a;
        for (auto* u : v.uniforms)
            EXPECT_TRUE (declares (v.vertex, "uniform", u) || declares (v.fragment, "uniform", u)) << u;
    }

    // The varying colour passes from vertex to fragment where the fragment reads it.
    EXPECT_TRUE (kClipBelowFragmentShader.contains ("varying vec4 destinationColour;"));
    // Both vertex shaders that are paired with the clip-below shader need this declaration,
    // because GLSL matches a varying between stages by name and type.
    EXPECT_TRUE (kSpectrumVertexShader.contains ("varying vec4 destinationColour;"));
    EXPECT_TRUE (kAmplitudeLineVertexShader.contains ("varying vec4 destinationColour;"));
}

TEST (ShaderSources, ClipAndFillDetails)
{
    // These are plain text matches, so even reformatting a formula fails. The fill colour 0.0,
    // 0.6902, 0.9255 is 0, 176, 236 in bytes. An angle step of pi / 100 makes 200 steps to a full
    // turn. The spectrum formula maps -90 to 0 and 0 to 1; the amplitude formula does the same
    // from -60.
    EXPECT_TRUE (kClipBelowFragmentShader.contains ("if(gl_FragCoord.y<=fragYRange.x)"));
    EXPECT_TRUE (kFillFragmentShader.contains ("gl_FragColor = vec4(0.0,0.6902,0.9255,0.18);"));
    EXPECT_TRUE (kCircleVertexShader.contains ("#define ANGLE (M_PI/100.0)"));
    EXPECT_TRUE (kSpectrumVertexShader.contains ("((ydB+90.0)/90.0)"));
    EXPECT_TRUE (kAmplitudeLineVertexShader.contains ("(amplitude/60.0+1.0)"));
}

//==============================================================================
TEST (FretboardMarks, CirclesWithTheirBounds)
{
    const struct { int shape; float size; } cases[] = { { kArticulationMarkLarge, 20.0f }, { kArticulationMarkSmall, 8.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        const auto& path = kArticulationMarkShapes[c.shape];
        // Exact bounds starting at the origin are what makes drawing by plain translation work.
        EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, c.size, c.size));
        EXPECT_TRUE (path.isUsingNonZeroWinding());

        const float r = c.size * 0.5f;
        EXPECT_TRUE (path.contains (r, r));
        // This point lies 0.2 below the top edge, on the vertical through the centre, so it is
        // inside a circle that really touches its bounds: 9.8 from the centre against a radius of
        // 10, or 3.8 against 4.
        EXPECT_TRUE (path.contains (r, 0.2f));
        EXPECT_FALSE (path.contains (0.5f, 0.5f));   // a circle, not its square

        // Drawn at (x, y) by translating: the mark covers the square from (x, y).
        auto translated = path;
        // applyTransform changes the path in place, so it works on a copy; the shared shape must
        // stay at the origin for the next use.
        translated.applyTransform (juce::AffineTransform::translation (30.0f, 7.0f));
        EXPECT_EQ (translated.getBounds(), juce::Rectangle<float> (30.0f, 7.0f, c.size, c.size));
    }
}
