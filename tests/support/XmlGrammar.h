#pragma once

// Documents made from XML's grammar rather than from bytes: elements, attributes in both quotes, text,
// entities, comments, processing instructions and CDATA, and then the constructs that make readers lose
// track: comments and instructions inside tags, quotes and '>' inside comments, unterminated constructs, a
// document type, extreme character references, mismatched closing tags and deep runs of nesting, put both
// where the grammar allows them and where it does not. A byte mutator rarely writes "<!--" inside a tag;
// this writes it every few documents.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <random>
#include <string>

namespace zev::test
{
class XmlGrammar
{
public:
    explicit XmlGrammar (std::uint32_t seed) : random (seed) {}

    /** A document of the grammar with up to a few hostile constructs spliced in. */
    juce::MemoryBlock next()
    {
        std::string s;
        if (chance (3))
            s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        if (chance (6))
            s += pick ({ "<!-- first -->", "<?p x?>", " \n", "<!DOCTYPE a [<!ENTITY e \"x\">]>" });
        element (s, 0);
        if (chance (6))
            s += pick ({ "<?after?>", "<!-- after -->", "trailing", "<b/>" });
        const int splices = (int) (random() % 4);
        for (int i = 0; i < splices && ! s.empty(); ++i)
            s.insert ((size_t) (random() % (s.size() + 1)), hostile());
        if (chance (10) && ! s.empty())
            s.resize ((size_t) (random() % s.size()));
        return { s.data(), s.size() };
    }

    std::uint32_t nextNumber() { return random(); }

private:
    std::mt19937 random;

    bool chance (int oneIn) { return random() % (std::uint32_t) oneIn == 0; }

    const char* pick (std::initializer_list<const char*> choices)
    {
        return choices.begin()[random() % choices.size()];
    }

    std::string name()
    {
        static const char* const names[] = { "a", "ZUN_STATE", "Riff", "VALUE", "Parameter", "n:s", "x.y-z", "_", "\xc3\xa9t\xc3\xa9" };
        return names[random() % std::size (names)];
    }

    std::string value()
    {
        switch (random() % 6)
        {
            case 0: return "1";
            case 1: return "A &amp; B &lt;&gt;&quot;&apos;";
            case 2: return "&#233;&#x4E2D;";
            case 3: return "line\nbreak\ttab";
            case 4: return "<not markup>";
            default: return "";
        }
    }

    /** What makes readers lose track, in or out of place. */
    std::string hostile()
    {
        switch (random() % 16)
        {
            case 0: return "<!-- \" -->";
            case 1: return "<!-- ' > -->";
            case 2: return "<?p?>";
            case 3: return "<?p?>text\"";
            case 4: return "<!--";
            case 5: return "<?";
            case 6: return "<![CDATA[";
            case 7: return "\"";
            case 8: return "'";
            case 9: return "<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]>";
            case 10: return pick ({ "&#0;", "&#x110000;", "&#xD800;", "&#99999999999;", "&unknown;", "&", "&#x;" });
            case 11: return "</mismatch>";
            case 12:
            {
                // A run of nesting, sometimes far past any limit.
                const int depth = chance (4) ? 20000 + (int) (random() % 60000) : 1 + (int) (random() % 400);
                std::string run;
                run.reserve ((size_t) depth * 3);
                for (int i = 0; i < depth; ++i)
                    run += "<a>";
                return run;
            }
            case 13: return "]]>";
            case 14: return "-->";
            default: return "?>";
        }
    }

    void attributes (std::string& s)
    {
        const int count = (int) (random() % 4);
        for (int i = 0; i < count; ++i)
        {
            s += ' ';
            if (chance (8))
                s += hostile() + " ";
            const char quote = chance (2) ? '"' : '\'';
            // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string&&.
            s += 'k';
            s += std::to_string (i);
            s += '=';
            s += quote;
            s += value();
            s += quote;
        }
    }

    void element (std::string& s, int depth)
    {
        const auto tag = name();
        s += "<" + tag;
        attributes (s);
        if (depth > 6 || chance (4))
        {
            s += "/>";
            return;
        }
        s += ">";
        const int children = (int) (random() % 5);
        for (int i = 0; i < children; ++i)
        {
            switch (random() % 7)
            {
                case 0: s += "some text &amp; more"; break;
                case 1: s += "<!-- a comment -->"; break;
                case 2: s += "<?instruction here?>"; break;
                case 3: s += "<![CDATA[<raw> & ]]>"; break;
                case 4: s += "\r\n  "; break;
                default: element (s, depth + 1); break;
            }
        }
        s += "</" + tag + ">";
    }
};
} // namespace zev::test
