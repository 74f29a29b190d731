// The host's widgets in real windows under a private X server: the combo box's frames under the real mouse
// and with its list open, and a gallery of the host's look, laid out as the host's main window shows its
// settings page (menu strip, plug-in browser, settings, product information and on-screen keyboard), in
// English and in Chinese, with screenshots in out/screens.
#include "host/HostFonts.h"
#include "host/HostWidgets.h"
#include "host/KQLookAndFeel.h"
#include "host/KQRectSlider.h"
#include "host/ProductTable.h"
#include "tests/host/HostFixtures.h"
#include "tests/ui/kit/XvfbSession.h"

#include <TessaryPictures.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace tessary;
using tessary::test::pumpMessages;
using tessary::test::pumpUntil;
using tessary::test::screensFolder;
using zev::test::sharedXvfb;
using zev::test::XvfbEnvironment;
using zev::test::XvfbSession;

namespace
{
// The host's window at its narrowest with the browser shown needs a screen wider than the default.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new XvfbEnvironment ("1600x900x24"));

#define TESSARY_IMAGE(name) TessaryPictures::name##_png, TessaryPictures::name##_pngSize

juce::Image picture (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

void xdo (const juce::StringArray& args)
{
    juce::StringArray command { "/usr/bin/xdotool" };
    command.addArray (args);
    XvfbSession::run (command);
    pumpMessages (60);
}

void pointerTo (juce::Point<int> screen) { xdo ({ "mousemove", juce::String (screen.x), juce::String (screen.y) }); }

// A pop-up list closes itself at once while no window of its process has the focus.
bool inForeground (juce::Component& window)
{
    for (int waited = 0; waited < 10000; waited += 50)
    {
        if (juce::Process::isForegroundProcess())
            return true;
        window.toFront (true);
        pumpMessages (50);
    }
    return false;
}

//==============================================================================
// The gallery's texts: the host's own through the shipped translations, and a user's data (a folder, a
// device name) in Chinese for the Chinese gallery, as a Chinese system names them.
bool chinese = false;

juce::String tr (const char* english) { return juce::translate (juce::String::fromUTF8 (english)); }

juce::String userText (const char* english, const char* inChinese)
{
    return juce::String::fromUTF8 (chinese ? inChinese : english);
}

/** Text in the host's base font at `height`, its Chinese face for Chinese text. */
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, float height, juce::Colour colour,
               juce::Justification j = juce::Justification::centredLeft, bool ellipsis = true)
{
    g.setColour (colour);
    g.setFont (fontForText (getBaseFont (height), text));
    g.drawText (text, r, j, ellipsis);
}

void frame (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour outline, juce::Colour fill)
{
    g.setColour (outline);
    g.fillRect (r);
    g.setColour (fill);
    g.fillRect (r.reduced (1));
}

//==============================================================================
// The strip along the top: logo, view tabs, tempo and volume, record, browser and keyboard toggles.
struct MenuStrip : MouseTransparentComponent
{
    MenuStrip()
        : logo (picture (TESSARY_IMAGE (Logo))), tempoIcon (picture (TESSARY_IMAGE (TempoIcon))),
          volumeIcon (picture (TESSARY_IMAGE (VolumeIcon))), editorTab (nullptr, TESSARY_IMAGE (ViewEditor), {}),
          settingsTab (nullptr, TESSARY_IMAGE (ViewSettings), {}), tempo (nullptr, 1, 999, 1, nullptr, 0),
          volume (nullptr, 0, 1, 0.01, nullptr, 0), browser (nullptr, TESSARY_IMAGE (BrowserToggle), {}),
          keyboard (nullptr, TESSARY_IMAGE (KeyboardToggle), {}), record (nullptr, TESSARY_IMAGE (Record), {})
    {
        for (auto* tab : { &editorTab, &settingsTab })
        {
            tab->setRadioGroupId (100);
            addAndMakeVisible (tab);
        }
        settingsTab.setToggleState (true, juce::dontSendNotification);
        tempo.setTextHeight (14);
        tempo.setValue (120, juce::dontSendNotification);
        tempo.setMouseDragSensitivity (999);
        volume.setTextHeight (14);
        volume.setValue (0.8, juce::dontSendNotification);
        for (juce::Component* c : { (juce::Component*) &tempo, (juce::Component*) &volume, (juce::Component*) &browser,
                                    (juce::Component*) &keyboard, (juce::Component*) &record })
            addAndMakeVisible (c);
    }

    void resized() override
    {
        const int w = getWidth();
        keyboard.setBounds (w - 36, 3, 32, 32);
        browser.setBounds (keyboard.getX() - 33, 3, 32, 32);
        record.setBounds (browser.getX() - 33, 3, 32, 32);
        volume.setBounds (record.getX() - 65, 3, 60, 32);
        tempo.setBounds (volume.getX() - 91, 3, 60, 32);
        settingsTab.setBounds (tempo.getX() - 59, 3, 32, 32);
        editorTab.setBounds (tempo.getX() - 92, 3, 32, 32);
    }

    void paint (juce::Graphics& g) override
    {
        const int tab0 = editorTab.getX();
        g.setColour (juce::Colour (0xff4b4b4b));
        g.drawRect (4, 3, tab0 - 5, 32, 1);
        g.setColour (juce::Colour (0xff3c3c3c));
        g.fillRect (5, 4, juce::jmax (0, tab0 - 7), 30);
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (volumeIcon, juce::Rectangle<int> (record.getX() - 91, 3, 90, 32).toFloat());
        g.setColour (juce::Colour (0xff505050));
        g.fillRoundedRectangle (juce::Rectangle<int> (record.getX() - 64, 6, 60, 26).toFloat(), 3.0f);
        g.drawImage (tempoIcon, juce::Rectangle<int> (volume.getX() - 117, 3, 90, 32).toFloat());
        g.setColour (juce::Colour (0xff505050));
        g.fillRoundedRectangle (juce::Rectangle<int> (volume.getX() - 90, 6, 60, 26).toFloat(), 3.0f);
        g.drawImage (logo, juce::Rectangle<int> (12, 6, 128, 29).toFloat());
    }

    juce::Image logo, tempoIcon, volumeIcon;
    KQStateButton editorTab, settingsTab;
    KQRectSlider tempo, volume;
    KQClickButton browser, keyboard;
    KQStateButton record;
};

//==============================================================================
// The plug-in browser in its thumbnail view: titled blocks of product pictures, two columns.
struct Tile : juce::Component
{
    Tile (const ProductInfo& p, bool isLoaded) : product (p), loaded (isLoaded)
    {
        thumbnail = picture (p.thumbnailData, p.thumbnailSize);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    void paint (juce::Graphics& g) override
    {
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (thumbnail, 0, 0, getWidth(), getHeight(), 0, 0, thumbnail.getWidth(), thumbnail.getHeight() / 2);
        }
        if (loaded)
        {
            g.setColour (juce::Colour (0xff00b0ec));
            g.drawRect (getLocalBounds(), 2);
        }
        if (hovered || loaded)
        {
            g.setColour (juce::Colour (0xff006088));
            g.drawRect (getLocalBounds(), 1);
        }
        drawText (g, product.model, { 10, 8, getWidth(), 16 }, 16, juce::Colour (0xffb4b4b4), juce::Justification::centredLeft,
                  false);
    }
    const ProductInfo& product;
    juce::Image thumbnail;
    bool loaded = false, hovered = false;
};

struct Block : juce::Component
{
    Block (int c, std::vector<const ProductInfo*> products, const juce::String& loaded) : category (c)
    {
        for (const auto* p : products)
        {
            tiles.push_back (std::make_unique<Tile> (*p, p->productName == loaded));
            addAndMakeVisible (*tiles.back());
        }
        const int rows = ((int) tiles.size() + columns - 1) / columns;
        setSize (columns * 135 - 6, rows * 139 + 22);
    }
    void resized() override
    {
        for (size_t i = 0; i < tiles.size(); ++i)
            tiles[i]->setBounds ((int) (i % (size_t) columns) * 135, (int) (i / (size_t) columns) * 139 + 22, 129, 129);
    }
    void paint (juce::Graphics& g) override
    {
        drawText (g, tr (getCategoryName (category).toRawUTF8()), { 0, 0, getWidth(), 16 }, 16, juce::Colour (0xffb4b4b4));
    }
    int category;
    int columns = 2;
    std::vector<std::unique_ptr<Tile>> tiles;
};

struct ThumbnailView : MouseTransparentComponent
{
    explicit ThumbnailView (const juce::String& loaded)
    {
        const std::pair<int, std::vector<const char*>> groups[] = {
            { 0, { "Quorl Ardent", "Quorl Harrow", "Quorl Lumen", "Quorl Sable" } },
            { 3, { "Quorl Mardo", "Quorl Timber", "Quorl Zev" } },
            { 5, { "Quorl Guzheng", "Quorl Pipa" } },
        };
        int height = 7;
        for (const auto& [category, names] : groups)
        {
            std::vector<const ProductInfo*> products;
            for (const auto* name : names)
                products.push_back (findProduct (name));
            blocks.push_back (std::make_unique<Block> (category, products, loaded));
            addAndMakeVisible (*blocks.back());
            height += blocks.back()->getHeight() + 16;
        }
        setSize (288, height);
    }
    void resized() override
    {
        int y = 6;
        for (auto& b : blocks)
        {
            b->setTopLeftPosition (9, y);
            y += b->getHeight() + 16;
        }
    }
    std::vector<std::unique_ptr<Block>> blocks;
};

struct Browser : MouseTransparentComponent
{
    explicit Browser (const juce::String& loaded)
        : list (nullptr, tr ("List")), thumbnails (nullptr, tr ("Thumbnail")), view (loaded)
    {
        for (auto* b : { &list, &thumbnails })
        {
            b->setRadioGroupId (109);
            addAndMakeVisible (b);
        }
        thumbnails.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (viewport);
        viewport.setViewedComponent (&view, false);
        viewport.setScrollBarsShown (true, false, false, false);
        setSize (296, 678);
    }
    void resized() override
    {
        list.setBounds (3, 3, 75, 30);
        thumbnails.setBounds (80, 3, 75, 30);
        viewport.setBounds (4, 40, getWidth() - 8, getHeight() - 44);
    }
    void paint (juce::Graphics& g) override
    {
        const int w = getWidth(), h = getHeight();
        g.fillAll (juce::Colour (0xff4b4b4b));
        g.setColour (juce::Colour (0xff3c3c3c));
        g.fillRect (1, 1, w - 2, h - 2);
        g.setColour (juce::Colour (0xff4b4b4b));
        g.drawRect (3, 35, w - 6, h - 38, 1);
        g.setColour (juce::Colour (0xff1e1e1e));
        g.fillRect (4, 36, w - 8, h - 40);
    }
    KQTabButton list, thumbnails;
    juce::Viewport viewport;
    ThumbnailView view;
};

//==============================================================================
// The settings page: the plug-in folder and the MIDI inputs on the left, the audio device on the right.
struct MidiRow : juce::Component
{
    MidiRow (const juce::String& n, bool on) : name (n), isOn (on), check (picture (TESSARY_IMAGE (MidiCheck)))
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    void paint (juce::Graphics& g) override
    {
        const int h = getHeight(), half = check.getHeight() / 2;
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (check, 15, (h - 14) / 2, 14, 14, 0, isOn ? half : 0, check.getWidth(), half);
        }
        const auto font = fontForText (getBaseFont (16), name);
        drawText (g, name, { 39, (h - 14) / 2, (int) std::ceil (font.getStringWidthFloat (name)) + 6, 14 }, 16,
                  juce::Colour (0xffd2d2d2));
    }
    juce::String name;
    bool isOn;
    juce::Image check;
};

struct MidiInputs : juce::Component,
                    juce::TableListBoxModel
{
    MidiInputs() : table (this, "MidiInputDevices")
    {
        names = { "Midi Through Port-0", userText ("USB MIDI Keyboard", "USB MIDI \xe9\x94\xae\xe7\x9b\x98"), "Digital Piano MIDI 1" };
        table.getHeader().addColumn ("deviceName", 1, 300, 100, -1, juce::TableHeaderComponent::visible);
        table.setOutlineThickness (0);
        addAndMakeVisible (table);
    }
    int getNumRows() override { return names.size(); }
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int row, int, bool, juce::Component* existing) override
    {
        if (row >= getNumRows())
            return nullptr;
        if (existing != nullptr)
            return existing;
        return new MidiRow (names[row], row == 1);
    }
    void resized() override
    {
        table.setBounds (getLocalBounds().reduced (1));
        table.setRowHeight (30);
        // The column fills the table: a 450-pixel column in a narrower table would bring a horizontal bar.
        table.getHeader().setColumnWidth (1, juce::jmax (1, table.getWidth() - table.getVerticalScrollBar().getWidth()));
    }
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colour (0xff3c3c3c));
        g.drawRect (getLocalBounds(), 1);
    }
    juce::StringArray names;
    KQTableListBox table;
};

struct LinkButton : juce::TextButton
{
    explicit LinkButton (const juce::String& caption) : juce::TextButton (caption)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    void paintButton (juce::Graphics& g, bool over, bool) override
    {
        drawText (g, getButtonText(), getLocalBounds(), 14, juce::Colour (over ? 0xff00b0ec : 0xff0096cc),
                  juce::Justification::centred);
    }
};

struct Settings : MouseTransparentComponent
{
    Settings()
        : path (nullptr, TESSARY_IMAGE (TextField), userText ("/home/musician/.vst", "/home/\xe9\x9f\xb3\xe4\xb9\x90\xe4\xba\xba/.vst")), type (nullptr), device (nullptr),
          rate (nullptr), buffer (nullptr), upgrade (tr ("Already Up to Date"))
    {
        path.setTextJustification (juce::Justification::centredLeft);
        path.textX = 8;
        path.font = getBaseFont (16);
        path.textColour = juce::Colour (0xffd2d2d2);
        addAndMakeVisible (path);

        type.addItemList ({ "ALSA", "JACK Audio Connection Kit" }, 1);
        type.setSelectedId (1, juce::dontSendNotification);
        device.addItemList ({ "HDA Intel PCH, ALC1220 Analog", "USB Audio Interface", "Default ALSA Output" }, 1);
        device.setSelectedId (2, juce::dontSendNotification);
        rate.addItemList ({ "44.1 khz", "48.0 khz", "88.2 khz", "96.0 khz", "192.0 khz" }, 1);
        rate.setSelectedId (2, juce::dontSendNotification);
        buffer.addItemList ({ "64 Samples(1.3 ms)", "128 Samples(2.7 ms)", "256 Samples(5.3 ms)", "512 Samples(10.7 ms)" }, 1);
        buffer.setSelectedId (2, juce::dontSendNotification);
        for (auto* c : { &type, &device, &rate, &buffer })
        {
            c->setJustificationType (juce::Justification::centredLeft);
            c->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            addAndMakeVisible (c);
        }
        addAndMakeVisible (midi);
        addAndMakeVisible (upgrade);
    }

    void resized() override
    {
        const int w = getWidth(), h = getHeight();
        const int half = w / 2, box = juce::jmin (half, 470), x0 = half > 470 ? (half - 470) / 2 : 0;
        const int c = box - 96 - 63, left = x0 + 96, right = (w - half) + x0 + 96;
        path.setBounds (left, 90, c, 50);
        midi.setBounds (left, 250, c, juce::jmin (h - 250, 270));
        type.setBounds (right, 90, c, 50);
        device.setBounds (right, 170, c, 50);
        rate.setBounds (right, 250, c, 50);
        buffer.setBounds (right, 330, c, 50);
        // Wide enough for its text in either language (100 pixels cut "Already Up to Date").
        upgrade.setBounds (w - 170, h - 54, 140, 20);
    }

    void paint (juce::Graphics& g) override
    {
        const int w = getWidth(), h = getHeight();
        g.fillAll (juce::Colour (0xff4b4b4b));
        g.setColour (juce::Colour (0xff3c3c3c));
        g.fillRect (1, 1, w - 2, h - 2);
        g.setColour (juce::Colour (0xff4b4b4b));
        g.fillRect (3, 3, w - 6, h - 6);
        g.setColour (juce::Colour (0xff1e1e1e));
        g.fillRect (4, 4, w - 8, h - 8);

        const juce::Colour text (0xffd2d2d2);
        drawText (g, tr ("Plugins"), { path.getX() - 50, 33, 100, 28 }, 26, text);
        drawText (g, tr ("MIDI"), { midi.getX() - 50, 198, 100, 28 }, 26, text);
        drawText (g, tr ("Audio"), { type.getX() - 50, 33, 100, 28 }, 26, text);
        drawText (g, tr ("Path:"), { path.getX() - 50, 109, 48, 16 }, 16, text);
        drawText (g, tr ("Inputs:"), { midi.getX() - 50, 265, 57, 16 }, 16, text);
        drawText (g, tr ("Type:"), { type.getX() - 49, 108, 49, 16 }, 16, text);
        drawText (g, tr ("Device:"), { device.getX() - 60, 187, 60, 16 }, 16, text);
        drawText (g, tr ("Rate:"), { rate.getX() - 47, 269, 47, 16 }, 16, text);
        drawText (g, tr ("Buffer:"), { buffer.getX() - 57, 347, 60, 16 }, 16, text);
        drawText (g, tr ("Ver: ") + "1.1.9", { w - 170, h - 84, 140, 26 }, 14, text, juce::Justification::centred);
        g.setColour (juce::Colour (0xff3c3c3c));
        g.fillRect (w / 2, 24, 1, h - 48);
    }

    KQClickButton path;
    KQComboBox type, device, rate, buffer;
    MidiInputs midi;
    LinkButton upgrade;
};

//==============================================================================
// The bottom row: the chosen product's information and the on-screen keyboard.
struct Info : MouseTransparentComponent,
              KQImageControl
{
    explicit Info (const ProductInfo& p)
        : KQImageControl (TESSARY_IMAGE (InfoIcon)), page (nullptr, nullptr, 0, tr ("Product Page>>")),
          name (p.productName), description (p.description)
    {
        page.font = fontForText (getBaseFont (16), page.getButtonText());
        page.textColour = juce::Colour (0xff787878);
        addAndMakeVisible (page);
    }
    void resized() override
    {
        const auto width = fontForText (getBaseFont (16), description).getStringWidthFloat (description);
        // As wide as its caption: 100 pixels cut the last '>'.
        const int pageWidth = juce::jmax (100, (int) std::ceil (page.font.getStringWidthFloat (page.getButtonText())) + 4);
        page.setBounds ((int) std::ceil (width) + 64, 48, pageWidth, 16);
    }
    void paint (juce::Graphics& g) override
    {
        frame (g, getLocalBounds(), juce::Colour (0xff4b4b4b), juce::Colour (0xff3c3c3c));
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (image, juce::Rectangle<int> (20, 35, 16, 16).toFloat());
        }
        drawText (g, name, { 56, 24, getWidth() - 56, 18 }, 18, juce::Colour (0xff787878));
        drawText (g, description, { 56, 48, getWidth() - 56, 16 }, 16, juce::Colour (0xff787878));
    }
    KQClickButton page;
    juce::String name, description;
};

struct Keyboard : juce::Component
{
    Keyboard()
        : enable (nullptr, TESSARY_IMAGE (KeyboardEnable), {}), sustain (nullptr, TESSARY_IMAGE (Sustain), {}),
          octave (nullptr, -2, 6, 1, TESSARY_IMAGE (OctaveField)), velocity (nullptr, 0, 127, 1, TESSARY_IMAGE (VelocityField))
    {
        addAndMakeVisible (enable);
        addAndMakeVisible (sustain);
        enable.setToggleState (true, juce::dontSendNotification);
        auto key = [] (const void* data, int size, const char* label, bool playable)
        {
            return std::make_unique<KQKeyboardButton> (data, size, label,
                                                       playable ? std::function<void (KQKeyboardButton&)> ([] (KQKeyboardButton&) {})
                                                                : nullptr);
        };
        const std::pair<const void*, int> blank (TESSARY_IMAGE (KeyBlank));
        upper.push_back (key (blank.first, blank.second, "", false));
        upper.push_back (key (TESSARY_IMAGE (KeyW), "W", true));
        upper.push_back (key (TESSARY_IMAGE (KeyE), "E", true));
        upper.push_back (key (blank.first, blank.second, "", false));
        upper.push_back (key (TESSARY_IMAGE (KeyT), "T", true));
        upper.push_back (key (TESSARY_IMAGE (KeyY), "Y", true));
        upper.push_back (key (TESSARY_IMAGE (KeyU), "U", true));
        upper.push_back (key (blank.first, blank.second, "", false));
        upper.push_back (key (TESSARY_IMAGE (KeyO), "O", true));
        upper.push_back (key (TESSARY_IMAGE (KeyP), "P", true));
        upper.push_back (key (TESSARY_IMAGE (KeyBracketLeft), "[", true));
        upper.push_back (key (TESSARY_IMAGE (KeyBracketRight), "]", true));
        lower.push_back (key (TESSARY_IMAGE (KeyA), "A", true));
        lower.push_back (key (TESSARY_IMAGE (KeyS), "S", true));
        lower.push_back (key (TESSARY_IMAGE (KeyD), "D", true));
        lower.push_back (key (TESSARY_IMAGE (KeyF), "F", true));
        lower.push_back (key (TESSARY_IMAGE (KeyG), "G", true));
        lower.push_back (key (TESSARY_IMAGE (KeyH), "H", true));
        lower.push_back (key (TESSARY_IMAGE (KeyJ), "J", true));
        lower.push_back (key (TESSARY_IMAGE (KeyK), "K", true));
        lower.push_back (key (TESSARY_IMAGE (KeyL), "L", true));
        lower.push_back (key (TESSARY_IMAGE (KeySemicolon), ";", true));
        lower.push_back (key (TESSARY_IMAGE (KeyQuote), "'", true));
        for (auto& k : upper)
            addAndMakeVisible (*k);
        for (auto& k : lower)
            addAndMakeVisible (*k);
        // A chord held on the computer keyboard: D, G and the E above.
        for (auto* held : { lower[2].get(), lower[4].get(), upper[2].get() })
            held->setHeldDown (true);
        octave.setValue (2, juce::dontSendNotification);
        velocity.setValue (90, juce::dontSendNotification);
        addAndMakeVisible (octave);
        addAndMakeVisible (velocity);
    }
    void resized() override
    {
        sustain.setBounds (7, 7, 44, 34);
        enable.setBounds (3, getHeight() - 40, 32, 32);
        for (size_t i = 0; i < upper.size(); ++i)
            upper[i]->setBounds (56 + 38 * (int) i, 7, 33, 34);
        for (size_t i = 0; i < lower.size(); ++i)
            lower[i]->setBounds (67 + 38 * (int) i, 46, 33, 34);
        octave.setBounds (516, 0, 97, 43);
        velocity.setBounds (516, 44, 97, 43);
    }
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colour (0xff4b4b4b));
        g.drawRect (0, 0, 515, 87, 1);
        g.setColour (juce::Colour (0xff3c3c3c));
        g.fillRect (1, 1, 513, 85);
    }
    KQStateButton enable, sustain;
    std::vector<std::unique_ptr<KQKeyboardButton>> upper, lower;
    KQRectSlider octave, velocity;
};

//==============================================================================
/** The host's main window on its settings page, at the narrowest width it allows with the browser shown. */
struct Gallery : juce::Component
{
    Gallery() : browser ("Quorl Zev"), info (*findProduct ("Quorl Zev"))
    {
        setLookAndFeel (&getHostLookAndFeel());
        for (juce::Component* c : { (juce::Component*) &menu, (juce::Component*) &browser, (juce::Component*) &settings,
                                    (juce::Component*) &info, (juce::Component*) &keyboard })
            addAndMakeVisible (c);
        setOpaque (true);
        setBounds (10, 10, 1556, 770);
        addToDesktop (0);
        setVisible (true);
        toFront (true);
    }
    ~Gallery() override { setLookAndFeel (nullptr); }

    void resized() override
    {
        const int w = getWidth(), h = getHeight();
        menu.setBounds (0, 0, w, 36);
        browser.setBounds (4, 38, browser.getWidth(), h - 42);
        const int left = browser.getRight() + 3;
        info.setBounds (left, h - 91, w - left - 618, 87);
        keyboard.setBounds (info.getRight() + 1, info.getY(), 613, 87);
        settings.setBounds (left, 38, w - left - 4, h - 95 - 37);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a2a2a)); }

    MenuStrip menu;
    Browser browser;
    Settings settings;
    Info info;
    Keyboard keyboard;
};

class HostWindows : public ::testing::Test
{
protected:
    void SetUp() override { ZEV_REQUIRE_XVFB(); }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
    }
};

class HostGallery : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        chinese = GetParam() == 1;
        const auto file = juce::File (ZEV_SOURCE_DIR).getChildFile ("core/translations")
                              .getChildFile (chinese ? "Translation_CN.txt" : "Translation_EN.txt");
        ASSERT_TRUE (file.existsAsFile());
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file.loadFileAsString(), false));
    }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        chinese = false;
    }
};

/** A window with one combo box, for the mouse tests. */
struct ComboWindow : juce::Component
{
    ComboWindow() : box (nullptr)
    {
        setLookAndFeel (&getHostLookAndFeel());
        box.addItemList ({ "44.1 khz", "48.0 khz", "96.0 khz" }, 1);
        box.setSelectedId (1, juce::dontSendNotification);
        addAndMakeVisible (box);
        box.setBounds (40, 40, 311, 50);
        setOpaque (true);
        setBounds (100, 100, 420, 320);
        addToDesktop (0);
        setVisible (true);
        toFront (true);
    }
    ~ComboWindow() override { setLookAndFeel (nullptr); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1e1e1e)); }
    KQComboBox box;
};

/** The alpha of the box's own painting at a point of its skin (it is drawn over nothing). */
int skinAlpha (KQComboBox& box)
{
    const auto image = box.createComponentSnapshot (box.getLocalBounds(), false);
    return image.getPixelAt (150, 25).getAlpha();
}

/** How light the box's own painting is at a point of its skin. */
float skinBrightness (KQComboBox& box)
{
    const auto image = box.createComponentSnapshot (box.getLocalBounds(), false);
    return image.getPixelAt (150, 25).getBrightness();
}
} // namespace

TEST_F (HostWindows, AComboBoxFadesUnderTheMouseAndShowsItsOpenFrameWhileItsListIsShown)
{
    ComboWindow window;
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
    pointerTo ({ 1500, 850 });
    ASSERT_TRUE (pumpUntil ([&] { return ! window.box.isMouseOver (true); }));
    EXPECT_EQ (skinAlpha (window.box), 255);
    const auto closedBrightness = skinBrightness (window.box);

    pointerTo (window.box.getScreenBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return window.box.isMouseOver (true); }));
    EXPECT_NEAR (skinAlpha (window.box), 178, 3) << "the closed frame at 0.7 under the mouse";

    ASSERT_TRUE (inForeground (window));
    xdo ({ "click", "1" });
    ASSERT_TRUE (pumpUntil ([&] { return window.box.isPopupActive(); })) << "a click opens the list";
    EXPECT_EQ (skinAlpha (window.box), 255) << "the open frame is drawn whole, under the mouse too";
    EXPECT_GT (skinBrightness (window.box), closedBrightness + 0.05f) << "and it is the light one";
    pumpMessages (200);
    EXPECT_TRUE (sharedXvfb()->screenshot (screensFolder().getChildFile ("tessary_combo_open.png")));

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([&] { return ! window.box.isPopupActive(); }));
    EXPECT_NEAR (skinAlpha (window.box), 178, 3) << "closed again, still under the mouse";
}

TEST_P (HostGallery, TheHostsLookOnItsSettingsPage)
{
    Gallery gallery;
    ASSERT_TRUE (pumpUntil ([&] { return gallery.isShowing(); }));
    ASSERT_TRUE (inForeground (gallery));

    // The rate's list open, to show the pop-up menu's look; the pointer on its second item.
    auto& rate = gallery.settings.rate;
    pointerTo (rate.getScreenBounds().getCentre());
    xdo ({ "click", "1" });
    ASSERT_TRUE (pumpUntil ([&] { return rate.isPopupActive(); }));
    pumpMessages (200);
    pointerTo (rate.getScreenBounds().getCentre() + juce::Point<int> (0, 3 * 24 + 14));
    pumpMessages (300);
    const auto file = screensFolder().getChildFile (GetParam() == 1 ? "tessary_widgets_cn.png" : "tessary_widgets_en.png");
    EXPECT_TRUE (sharedXvfb()->screenshot (file));
    XvfbSession::run ({ "/usr/bin/convert", file.getFullPathName(), "-crop", "1556x770+10+10", "+repage",
                        file.getFullPathName() });

    EXPECT_EQ (gallery.menu.tempo.getShownText(), "120");
    EXPECT_EQ (gallery.menu.volume.getShownText(), "0.80");
    EXPECT_EQ (gallery.keyboard.octave.getShownText(), "2");
    EXPECT_TRUE (gallery.browser.thumbnails.getToggleState());
    EXPECT_EQ (gallery.browser.list.getButtonText(),
               chinese ? juce::String::fromUTF8 ("\xe5\x88\x97\xe8\xa1\xa8") : juce::String ("List"));
    EXPECT_GT (gallery.browser.view.getHeight(), gallery.browser.viewport.getHeight()) << "the browser scrolls";
}

INSTANTIATE_TEST_SUITE_P (Languages, HostGallery, ::testing::Values (0, 1),
                          [] (const auto& p) { return p.param == 1 ? std::string ("Chinese") : std::string ("English"); });
