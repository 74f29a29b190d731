/*
 * Shows translated credits and a set of picture links on one settings page. The table kLinks
 * drives the links: the constructor makes one button per entry, resized() places them by the same
 * index, and a click is turned back into that index to find its address. The index thus ties
 * picture, tooltip, position and address together. The address goes to the function set through
 * linkOpener(), or to the default browser when none is set.
 */
#include "core/base/Language.h"
#include "ui/editor/SettingsPages.h"
#include "ui/kit/KQFonts.h"

#include <ZevPictures.h>

namespace P = ZevPictures;

namespace
{
struct Link
{
    const char* picture;
    int size;
    // A key for translateKey(), which supplies both the tooltip and the title.
    const char* tooltip;
    juce::Rectangle<int> bounds;
    const char* address;
};

// The wide entry must stay last, because the constructor switches off the hover overlay by that
// position.
const Link kLinks[AboutPage::kNumLinks] = {
    { P::WhiteIconFacebook_png, P::WhiteIconFacebook_pngSize, "FBPage", { 377, 263, 26, 26 }, "https://www.facebook.com/quorldariv" },
    { P::WhiteIconSoundCloud_png, P::WhiteIconSoundCloud_pngSize, "SCPage", { 417, 263, 26, 26 }, "https://soundcloud.com/quorldariv" },
    { P::WhiteIconYoutube_png, P::WhiteIconYoutube_pngSize, "YTPage", { 457, 263, 26, 26 }, "https://www.youtube.com/@quorldariv" },
    { P::WhiteIconTwitter_png, P::WhiteIconTwitter_pngSize, "TwPage", { 497, 263, 26, 26 }, "https://twitter.com/quorldariv" },
    { P::WhiteIconKVR_png, P::WhiteIconKVR_pngSize, "KVRPage", { 537, 263, 26, 26 }, "https://www.kvraudio.com/forum/viewforum.php?f=quorldariv" },
    { P::WhiteIconLogo_png, P::WhiteIconLogo_pngSize, "KQPage", { 454, 305, 107, 31 }, "https://www.quorldariv.com" },
};
} // namespace

AboutPage::AboutPage (juce::Component* settingsWindow, KQPluginExtAPI* processorToUse)
    : SettingsPage (settingsWindow), processor (processorToUse)
{
    for (int i = 0; i < kNumLinks; ++i)
    {
        auto* b = links.add (this, kLinks[i].picture, kLinks[i].size);
        b->setTooltip (translateKey (kLinks[i].tooltip));
        b->setTitle (translateKey (kLinks[i].tooltip));
        addAndMakeVisible (b);
    }
    links[kNumLinks - 1]->hoverOverlay = false;
    // Comes after the loop because resized() uses a button for every entry of the table.
    resized();
}

// An index outside the table gives an empty string instead of reading past the array.
juce::String AboutPage::linkAddress (int i) { return i >= 0 && i < kNumLinks ? juce::String (kLinks[i].address) : juce::String(); }

std::function<void (const juce::String&)>& AboutPage::linkOpener()
{
    // Made on the first call and shared by every page; callers assign through the returned
    // reference, and the function stays in place until replaced.
    static std::function<void (const juce::String&)> opener;
    return opener;
}

void AboutPage::resized()
{
    for (int i = 0; i < kNumLinks; ++i)
        links[i]->setBounds (kLinks[i].bounds);
}

void AboutPage::paint (juce::Graphics& g)
{
    drawGroupFrames (g, { { 17.5f, 16.5f, 543.0f, 71.0f }, { 17.5f, 105.5f, 543.0f, 131.0f } });
    drawCaptions (g, { { "VerNum", { 23, 52, 110, 30 }, true },
                       { "ProducedBy", { 23, 111, 110, 30 }, true },
                       { "ProducedStaff", { 150, 111, 500, 30 } },
                       { "ProgramBy", { 23, 141, 110, 30 }, true },
                       { "ProgramStaff", { 150, 141, 500, 30 } },
                       { "SampledBy", { 23, 171, 110, 30 }, true },
                       { "SampleStaffYQV", { 150, 171, 500, 30 } },
                       { "RecordBy", { 23, 201, 110, 30 }, true },
                       { "RecordStaffYQV", { 150, 201, 500, 30 } },
                       { "CopyRightAt", { 264, 351, 300, 16 }, true } });
    // The version is the same text in every language.
    g.drawText (kVersion, juce::Rectangle<int> (150, 52, 110, 30), juce::Justification::centredLeft, true);
}

void AboutPage::buttonClicked (juce::Button* button)
{
    // A button that is not among the links ends here with a negative index.
    const int i = links.indexOf (dynamic_cast<FXClickButton*> (button));
    if (i < 0)
        return;
    const auto address = linkAddress (i);
    if (auto& opener = linkOpener())
        opener (address);
    else
        juce::URL (address).launchInDefaultBrowser();
}
