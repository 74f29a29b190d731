// The widgets in real windows under a private X server: a dark panel and a white dialog built from them, in
// English and in Chinese, with screenshots in out/screens; a white window dragged by its body and resized by
// its corner with the real mouse; a combo box's pop-up opened by a click and chosen from with the keys.
#include "core/base/Language.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/KitFixtures.h"
#include "tests/ui/kit/XvfbSession.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLabels.h"
#include "ui/kit/KQLookAndFeels.h"
#include "ui/kit/KQSliders.h"
#include "ui/kit/KQStars.h"
#include "ui/kit/KQStateButtons.h"
#include "ui/kit/KQTableListBox.h"
#include "ui/kit/KQTextSlider.h"
#include "ui/kit/KQWindows.h"

#include <ZevPictures.h>

#include <gtest/gtest.h>

#include <optional>

using namespace zev::test;

namespace
{
// Held only so that the registration runs while the program's globals are set up, before the tests
// start. Googletest takes ownership of the environment object and deletes it, so nothing here may
// free it.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new XvfbEnvironment);

XvfbSession* session() { return sharedXvfb(); }

/** The real pointer through the X server. */
void xdo (const juce::StringArray& args)
{
    // The arguments go in one by one after the program's path, so a call such as xdo ({
    // "mousedown", "1" }) becomes three entries and needs no shell quoting.
    juce::StringArray command { "/usr/bin/xdotool" };
    command.addArray (args);
    XvfbSession::run (command);
    // The tests run on JUCE's message thread, so an input event reaches a widget only while the
    // message loop is pumped. Pumping after each command also keeps the steps of a drag apart,
    // instead of letting them pile up and arrive together.
    pumpMessages (60);
}

void pointerTo (juce::Point<int> screen) { xdo ({ "mousemove", juce::String (screen.x), juce::String (screen.y) }); }

// Expands to two constructor arguments, the picture's data and its size: ZEV_IMAGE (Knob01_png)
// becomes ZevPictures::Knob01_png, ZevPictures::Knob01_pngSize. It therefore fits only where a
// data pointer is directly followed by a size.
#define ZEV_IMAGE(name) ZevPictures::name, ZevPictures::name##Size

/** The widgets' parameters: a fake list with ranges like the instrument's. */
struct Parameters : FakeParameterList
{
    // The first argument of each shape is the index that DarkPanel hands to the matching widget,
    // so renumbering a line here means changing the panel's constructor too. Indexes 0 to 11 are
    // shaped.
    Parameters() : FakeParameterList (16)
    {
        shape (0, -60, 6, 0);    // master
        shape (1, -1, 1, 0);     // pan
        shape (2, -60, 6, -6);   // DI
        shape (3, 0, 1, 1);      // solo
        shape (4, 0, 3, 0);      // mic mode
        shape (5, 0, 2, 1);      // articulation step
        shape (6, 0, 12, 0);     // capo
        shape (7, 0, 100, 30);   // delay
        shape (8, 20, 20000, 440); // frequency
        // Nothing sets this one afterwards, so the chooser starts from the value 1 given here. The
        // panel's item ids start at 1, so value 1 is shown as id 2, which is what the first test
        // expects.
        shape (9, 0, 3, 1);      // chooser
        shape (10, 0, 1, 0.7f);  // fader
        shape (11, 0, 1, 0.35f); // bar
        // These values are set before a panel is built on the list, so the widgets start from
        // them: -12 must appear as "-12.0 dB" under the master knob, and 1 at index 4 must switch
        // on the second microphone button.
        setParameter (0, -12.0f);
        setParameter (1, 0.25f);
        setParameter (4, 1.0f);
        setParameter (6, 3.0f);
    }
};

/** A dark panel like the main page, built from the kit's widgets. */
struct DarkPanel : juce::Component,
                   juce::Button::Listener,
                   juce::Slider::Listener,
                   juce::ComboBox::Listener
{
    // The panel passes itself as listener to its knobs, buttons, sliders and combo box, which is
    // why it has the three listener bases. The parameter list is only referenced, so the caller
    // must keep it alive longer than the panel. The di knob and disabledField both use parameter
    // 2, so one value is shown in two kinds of widget.
    explicit DarkPanel (Parameters& p)
        : list (p),
          master (this, 0.1, ZEV_IMAGE (Knob01_png), &list, 0),
          pan (this, 0.01, ZEV_IMAGE (Knob02_png), &list, 1),
          di (this, 0.1, ZEV_IMAGE (Knob01_png), &list, 2),
          masterLabel (" dB", ""),
          panLabel ("", ""),
          diLabel (" dB", ""),
          fader (this, 0.0, ZEV_IMAGE (Slider02_png), &list, 10),
          bar (this, 0.01f, &list, 11),
          solo (this, ZEV_IMAGE (FXSwitchSolo_png), &list, 3, "", true),
          articulation (this, ZEV_IMAGE (ArtAH_png), &list, 5, {}),
          capo (this, 1.0, nullptr, -1, &list, 6, "capo", false),
          delay (this, 1.0, nullptr, -1, &list, 7, "delay", false),
          frequency (this, 1.0, nullptr, -1, &list, 8, "frequency", true),
          disabledField (this, 0.1, nullptr, -1, &list, 2, "off", false),
          chooser (this, nullptr, 0, &list, 9),
          readout (getFont (kFontHelveticaRegular14), juce::Colour (0xffdcdcdc), juce::Justification::centredLeft),
          stars (nullptr)
    {
        // Set on the panel alone; children without a look-and-feel of their own take their
        // parent's.
        setLookAndFeel (getLookAndFeelV1());
        // An opaque component promises JUCE to cover its whole area, which paint keeps by starting
        // with fillAll in a solid colour.
        setOpaque (true);
        // The three arrays are read with the same index, so their order must agree. That index is
        // also the value a button stands for in parameter 4, whose range is 0 to 3; a new mode
        // needs an entry in each array, a wider range and a higher loop limit.
        const juce::String micModes[] = { "allMode", "msMode", "monoMode", "diMode" };
        const void* micPictures[] = { ZevPictures::MicModeAll_png, ZevPictures::MicModeMS_png, ZevPictures::MicModeMono1_png,
                                      ZevPictures::MicModeDI_png };
        const int micSizes[] = { ZevPictures::MicModeAll_pngSize, ZevPictures::MicModeMS_pngSize,
                                 ZevPictures::MicModeMono1_pngSize, ZevPictures::MicModeDI_pngSize };
        for (int i = 0; i < 4; ++i)
        {
            auto* b = micButtons.add (std::make_unique<KQRadioButton> (this, &micGroup, i, micPictures[i], micSizes[i], &list, 4, ""));
            b->setTooltip (juce::translate (micModes[i]));
            addAndMakeVisible (b);
            // Left edges fall at 40, 72, 104 and 136; with a width of 26 that leaves 6 pixels
            // between neighbours.
            b->setBounds (40 + i * 32, 200, 26, 52);
        }

        int x = 40;
        // The knobs start at x = 40, 130 and 220. Value label and caption are centred on the
        // 54-pixel knob, whose middle is x + 27: the label gives x - 8 + 35 and the caption x - 13
        // + 40. Changing one width means changing its offset as well.
        for (auto [knob, label, key] : { std::tuple { &master, &masterLabel, "Master" }, std::tuple { &pan, &panLabel, "PAN" },
                                         std::tuple { &di, &diLabel, "DI" } })
        {
            addAndMakeVisible (*knob);
            knob->setBounds (x, 70, 54, 58);
            knob->valueLabel = label;
            // The knob was built before it had a label, so its starting value has not been written
            // there. Calling valueChanged by hand fills the label in; the test reads the master
            // label without moving the knob.
            knob->valueChanged();
            label->textColour = juce::Colour (0xffdcdcdc);
            addAndMakeVisible (*label);
            label->setColour (juce::Label::textColourId, juce::Colour (0xffdcdcdc));
            label->setBounds (x - 8, 130, 70, 16);
            auto* caption = captions.add (std::make_unique<KQSimpleLabel> ("caption", juce::translate (key)));
            caption->setFont (getLanguageFont());
            caption->setJustificationType (juce::Justification::centred);
            caption->setColour (juce::Label::textColourId, juce::Colour (0xff9aa0a8));
            addAndMakeVisible (caption);
            caption->setBounds (x - 13, 46, 80, 20);
            x += 90;
        }

        addAndMakeVisible (fader);
        fader.setBounds (330, 60, 13, 74);
        addAndMakeVisible (bar);
        bar.setBounds (370, 96, 140, 12);

        addAndMakeVisible (solo);
        solo.setBounds (200, 200, 26, 52);
        addAndMakeVisible (articulation);
        articulation.setBounds (250, 210, 30, 30);

        const std::pair<KQTextSlider*, const char*> fields[] = { { &capo, "Capo" }, { &delay, "EnvAtt" }, { &frequency, "Tune" },
                                                                 { &disabledField, "Gain" } };
        // Rows are at y = 40, 70, 100 and 130. Captions are right-aligned and end at 540 + 130 =
        // 670, ten pixels before the fields at 680.
        int y = 40;
        for (const auto& [field, key] : fields)
        {
            addAndMakeVisible (*field);
            field->setBounds (680, y, 70, 22);
            auto* caption = captions.add (std::make_unique<KQSimpleLabel> ("caption", juce::translate (key)));
            caption->setFont (getLanguageFont());
            caption->setJustificationType (juce::Justification::centredRight);
            caption->setColour (juce::Label::textColourId, juce::Colour (0xff9aa0a8));
            addAndMakeVisible (caption);
            caption->setBounds (540, y, 130, 22);
            y += 30;
        }
        delay.setLabelText ("ms");
        frequency.setLabelText ("Hz");
        disabledField.setLabelText ("dB");
        // Disabled so that the screenshot also shows how a text slider looks when it can't be
        // used.
        disabledField.setEnabled (false);

        // Ids count up from the 1 given here, because JUCE keeps id 0 for "nothing selected".
        // Parameter value n therefore matches id n + 1.
        chooser.addItemList ({ "__RiffSus", "__RiffNH", "__RiffPM", "__RiffSI" }, 1);
        // The items were added after the box was constructed, so the parameter's value can be
        // turned into a selection only now. Called before addItemList, it would find no item to
        // select.
        chooser.parameterChanged();
        addAndMakeVisible (chooser);
        chooser.setBounds (540, 170, 210, 26);

        // Characters outside ASCII are written as UTF-8 bytes, so the literal doesn't depend on
        // the encoding of the source file. They must pass through fromUTF8, since juce::String's
        // plain char constructor expects ASCII.
        readout.setText ("Pitch", juce::String::fromUTF8 (getLanguageIndex() == 1 ? "\xe9\x9f\xb3\xe9\xab\x98 E1  41.2 Hz" : "Pitch E1  41.2 Hz"));
        addAndMakeVisible (readout);
        readout.setBounds (540, 210, 210, 22);

        addAndMakeVisible (stars);
        // Only the position is set; the size is left to the widget.
        stars.setTopLeftPosition (540, 245);
        stars.setRating (4);

        // The window goes up last, when the children already have their places. Style flags of 0
        // ask for a bare window with no title bar or border, so the panel's 800 by 300 pixels are
        // the whole window and end at y = 320.
        setBounds (20, 20, 800, 300);
        addToDesktop (0);
        setVisible (true);
        toFront (true);
    }
    // Lets go of the shared look-and-feel before the component is destroyed, as JUCE expects.
    ~DarkPanel() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff26282c));
        g.setColour (juce::Colour (0xff33363b));
        // Two backing plates: the left one spans x 20 to 520 behind knobs, faders and buttons, the
        // right one x 530 to 780 behind the text fields, chooser, readout and stars. Their sizes
        // are fixed, so moving widgets in the constructor may call for new numbers here.
        g.fillRoundedRectangle (20.0f, 30.0f, 500.0f, 240.0f, 6.0f);
        g.fillRoundedRectangle (530.0f, 30.0f, 250.0f, 240.0f, 6.0f);
    }

    // The listener interfaces require these three methods. The panel has nothing to do in them,
    // because the tests look at the widgets themselves.
    void buttonClicked (juce::Button*) override {}
    void sliderValueChanged (juce::Slider*) override {}
    void comboBoxChanged (juce::ComboBox*) override {}

    // Must stay the first member: members are initialised in the order they are declared, and the
    // widgets below are given &list. Placed after them, the reference would be used before it was
    // bound.
    Parameters& list;
    KQKnob master, pan, di;
    KQLabel masterLabel, panLabel, diLabel;
    KQKnob fader;
    KQSliderH bar;
    KQStateButton solo;
    // Declared before micButtons, so it exists before the buttons that hold its address and is
    // destroyed after them.
    KQRadioGroup micGroup;
    juce::OwnedArray<KQRadioButton> micButtons;
    KQIndexButton articulation;
    KQTextSlider capo, delay, frequency, disabledField;
    KQComboBoxV1 chooser;
    ReadonlyLabelAccessible readout;
    KQStarsV4 stars;
    juce::OwnedArray<KQSimpleLabel> captions;
};

/** A table of samples, as the sample editor shows them. */
struct SampleModel : KQTableListBoxModel
{
    // Matches the seven names in paintCell, which are indexed by row; more rows need more names.
    int getNumRows() override { return 7; }
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
    void paintCell (juce::Graphics& g, int row, int column, int w, int h, bool) override
    {
        static const char* pitches[] = { "E1", "F1", "F#1", "G1", "G#1", "A1", "A#1" };
        g.setColour (juce::Colour (0xff404040));
        g.setFont (getLanguageFont());
        // Columns are told apart by the ids WhiteDialog gives them in the table header, 1 to 3,
        // not by position from zero. Row 4, for example, shows "G#1", then 4 % 4 + 1 = 1, then 4 *
        // 3 - 6 = "6 ct". Ids other than 1 and 2 get the cents text.
        const auto text = column == 1 ? juce::String (pitches[row]) : column == 2 ? juce::String (row % 4 + 1) : juce::String (row * 3 - 6) + " ct";
        g.drawText (text, 8, 0, w - 16, h, juce::Justification::centredLeft);
    }
    void rowActivated (int row) override { activated = row; }
    int activated = -1;
};

/** A white dialog in its own white window: choice box, check and radio boxes, a table, the velocity-layer
    editor, the rating and the corner resizer. */
struct WhiteDialog : WhiteComponent,
                     juce::ComboBox::Listener
{
    // The check box, radio buttons and stars get null where the dark panel passes a listener or a
    // parameter list, so they stand alone. The choice box reports to the dialog through
    // comboBoxChanged. The corner gets both the window it resizes and the constrainer that limits
    // it.
    explicit WhiteDialog (KQWindowWhite& w)
        : WhiteComponent (&w, true),
          window (w),
          choice (this, ZEV_IMAGE (WhiteIconSelection_png), false),
          check (nullptr, ZEV_IMAGE (WhiteControlCheckbox_png), false),
          radioA (nullptr, &group, 0, ZEV_IMAGE (WhiteControlRatio_png), nullptr, 0, ""),
          radioB (nullptr, &group, 1, ZEV_IMAGE (WhiteControlRatio_png), nullptr, 0, ""),
          table ("samples", &model),
          layers (&layerValues),
          stars (nullptr),
          corner (&w, &constrainer)
    {
        setName ("settings");
        title.setText (juce::translate ("Settings"), juce::dontSendNotification);
        title.setFont (getLanguageTitleFont());
        title.setColour (juce::Label::textColourId, juce::Colour (0xff303030));
        title.setInterceptsMouseClicks (false, false); // the header drags the window, title and all
        addAndMakeVisible (title);

        // Set on the box itself, so it doesn't follow the dialog's look-and-feel; the destructor
        // has to undo it for the same reason.
        choice.setLookAndFeel (getLookAndFeelWhite());
        choice.addItemList ({ juce::translate ("Articulation"), juce::translate ("Pitch"), juce::translate ("String"),
                              juce::translate ("VelLayer") },
                            1);
        // Id 2 is "Pitch". The selection is made without a notification, so comboBoxChanged
        // doesn't run and chosen stays 0 until a user picks something, which the pop-up test
        // relies on.
        choice.setSelectedId (2, juce::dontSendNotification);
        choice.setColour (juce::ComboBox::textColourId, juce::Colour (0xff404040));
        addAndMakeVisible (choice);

        check.setButtonText ("");
        check.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (check);
        for (auto* r : { &radioA, &radioB })
            addAndMakeVisible (r);
        radioA.setToggleState (true, juce::dontSendNotification);
        for (auto [label, key] : { std::pair { &checkLabel, "DlgOnTop" }, std::pair { &radioLabelA, "RoundRobinCycle" },
                                   std::pair { &radioLabelB, "RandomCycle" }, std::pair { &layersLabel, "VelLayThres" } })
        {
            label->setText (juce::translate (key), juce::dontSendNotification);
            label->setFont (getLanguageFont());
            label->setColour (juce::Label::textColourId, juce::Colour (0xff404040));
            addAndMakeVisible (label);
        }

        table.getHeader().addColumn (juce::translate ("Pitch"), 1, 120);
        table.getHeader().addColumn (juce::translate ("VelLayer"), 2, 120);
        table.getHeader().addColumn (juce::translate ("Tune"), 3, 120);
        addAndMakeVisible (table);
        // Makes the table ask the model for its row count. A list accepts a selection only for
        // rows it knows about, so this comes before selectRow.
        table.updateContent();
        table.selectRow (2);

        addAndMakeVisible (layers);
        addAndMakeVisible (stars);
        stars.setRating (3);
        addAndMakeVisible (corner);
        // The resize test starts at 500 by 440 and only enlarges the window, so this limit doesn't
        // interfere with the sizes it expects.
        constrainer.setMinimumSize (420, 420);
    }
    ~WhiteDialog() override { choice.setLookAndFeel (nullptr); }

    // Items at the top have fixed places, while the table stretches with the width, and the stars
    // and the corner stay at the bottom right. At 500 by 440 the table is 440 wide, and the corner
    // sits at (463, 403), 11 pixels from both edges. Since the corner moves on every resize, a
    // test must ask for its position afresh.
    void resized() override
    {
        WhiteComponent::resized();
        title.setBounds (28, 18, 300, 30);
        choice.setBounds (30, 72, 200, 26);
        check.setBounds (30, 112, 15, 15);
        checkLabel.setBounds (52, 109, 220, 20);
        radioA.setBounds (250, 112, 15, 15);
        radioLabelA.setBounds (272, 109, 150, 20);
        radioB.setBounds (250, 136, 15, 15);
        radioLabelB.setBounds (272, 133, 150, 20);
        table.setBounds (30, 166, getWidth() - 60, 26 * 5);
        layersLabel.setBounds (30, 306, 300, 20);
        layers.setBounds (30, 330, 412, 26);
        stars.setTopLeftPosition (getWidth() - 130, getHeight() - 48);
        corner.setBounds (getWidth() - 37, getHeight() - 37, 26, 26);
    }
    // Keeps the id rather than the index. Ids start at 1, so 0 still means that nothing has been
    // chosen.
    void comboBoxChanged (juce::ComboBox* box) override { chosen = box->getSelectedId(); }

    KQWindowWhite& window;
    juce::Label title, checkLabel, radioLabelA, radioLabelB, layersLabel;
    KQSimpleComboBox choice;
    KQSimpleStateButton check;
    // Comes before the two radio buttons because both are given its address; the same holds for
    // model and table, layerValues and layers, constrainer and corner. Reordering these pairs
    // would let a widget outlive what it points to.
    KQRadioGroup group;
    KQRadioButton radioA, radioB;
    SampleModel model;
    KQTableListBoxV1 table;
    std::vector<int> layerValues { 95, 63, 47, 31 };
    KQMultipleSlidersV1 layers;
    KQStarsV4 stars;
    juce::ComponentBoundsConstrainer constrainer;
    CornerResizer corner;
    int chosen = 0;
};

// Puts window and content together in the order they depend on each other: the dialog's
// constructor needs the window, so the window is declared first and destroyed last.
struct WhiteWindow
{
    WhiteWindow() : window ("Settings"), dialog (window)
    {
        // The window doesn't own the dialog, which is a member here, so it must not delete it. The
        // false keeps the window from taking its size from the content, which has none yet;
        // setBounds then decides the size and the dialog is laid out to it.
        window.setContentNonOwned (&dialog, false);
        window.setBounds (300, 120, 500, 440);
        window.setVisible (true);
        window.toFront (true);
    }
    // The dialog is destroyed before the window, so it is detached first and the window isn't left
    // with a dead content component.
    ~WhiteWindow() { window.clearContentComponent(); }
    KQWindowWhite window;
    WhiteDialog dialog;
};

class WidgetWindows : public ::testing::TestWithParam<int>
{
protected:
    // The language and its texts must be in place before a test builds its widgets, because their
    // constructors call translate and pick fonts once. The parameter is the language index: 1
    // loads the Chinese table, 0 the English one.
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        setLanguage (GetParam());
        const auto file = sourceDir().getChildFile ("core/translations").getChildFile (GetParam() == 1 ? "Translation_CN.txt" : "Translation_EN.txt");
        // JUCE takes ownership of the mappings object. The false keeps the lookup of keys
        // case-sensitive.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file.loadFileAsString(), false));
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion can leave a pop-up open. It is dismissed here,
        // and pumping lets the closing finish before the translations are taken away and the next
        // test starts.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }
    juce::File screen (const juce::String& name) const
    {
        // The language suffix keeps the Chinese run from overwriting the English pictures.
        return screensFolder().getChildFile (name + (GetParam() == 1 ? "_cn" : "_en") + ".png");
    }

    TempHome home;
};
} // namespace

TEST_P (WidgetWindows, TheWidgetsInADarkPanelAndAWhiteDialog)
{
    Parameters list;
    DarkPanel panel (list);
    ASSERT_TRUE (pumpUntil ([&] { return panel.isShowing(); }));
    WhiteWindow white;
    // Below the dark panel, which ends at y = 320, so neither window hides the other in the shared
    // screenshot.
    white.window.setTopLeftPosition (60, 340);
    ASSERT_TRUE (pumpUntil ([&] { return white.window.isShowing(); }));
    // The panel ends at x = 820 and the dialog at x = 560, so at x = 1200 the pointer is over
    // neither and no widget is drawn in its hover state.
    pointerTo ({ 1200, 780 }); // out of the way
    pumpMessages (300);
    EXPECT_TRUE (session()->screenshot (screen ("widgets")));

    // Values the panel shows came from the parameters.
    EXPECT_EQ (panel.masterLabel.getText(), "-12.0 dB");
    EXPECT_TRUE (panel.micButtons[1]->getToggleState());
    EXPECT_EQ (panel.chooser.getSelectedId(), 2);
}

TEST_P (WidgetWindows, AWhiteWindowIsDraggedByItsBodyAndResizedByItsCorner)
{
    WhiteWindow white;
    ASSERT_TRUE (pumpUntil ([&] { return white.window.isShowing(); }));
    pumpMessages (200);
    // Read after pumping, once the window manager has had time to place the window; the later
    // checks are relative to these bounds.
    const auto start = white.window.getBounds();

    // Drag the header band.
    const auto grip = white.dialog.localPointToGlobal (juce::Point<int> (300, 30));
    pointerTo (grip);
    xdo ({ "mousedown", "1" });
    // Moves in four steps, as a hand would, ending at (60, 40) from the grip. The window must have
    // moved by exactly that much.
    for (int step = 1; step <= 4; ++step)
        pointerTo (grip + juce::Point<int> (15 * step, 10 * step));
    xdo ({ "mouseup", "1" });
    ASSERT_TRUE (pumpUntil ([&] { return white.window.getPosition() == start.getPosition() + juce::Point<int> (60, 40); }))
        << white.window.getBounds().toString() << " from " << start.toString();

    // The corner shows its hover frame under the mouse, then resizes.
    const auto corner = white.dialog.corner.getScreenBounds().getCentre();
    pointerTo (corner);
    EXPECT_TRUE (session()->screenshot (screen ("white_window_corner_hover")));
    xdo ({ "mousedown", "1" });
    // The last step is (50, 30) from the start, so 500 by 440 must become 550 by 470.
    for (int step = 1; step <= 5; ++step)
        pointerTo (corner + juce::Point<int> (10 * step, 6 * step));
    xdo ({ "mouseup", "1" });
    ASSERT_TRUE (pumpUntil ([&] { return white.window.getWidth() == start.getWidth() + 50; }));
    EXPECT_EQ (white.window.getHeight(), start.getHeight() + 30);
    EXPECT_EQ (white.dialog.getWidth(), start.getWidth() + 50) << "the content fills the window";

    // Escape hides it and ends its modal state with 0; it is kept for reopening.
    std::optional<int> result;
    // The final false tells JUCE not to delete the window when its modal state ends, as it is a
    // member of white. The callback arrives later through the message loop, hence the wait. An
    // optional is used because the expected result, 0, must differ from "not called yet".
    white.window.enterModalState (true, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), false);
    ASSERT_TRUE (white.window.isCurrentlyModal());
    // The key is handed straight to the window, so this part doesn't depend on which window has
    // the keyboard focus.
    EXPECT_TRUE (white.window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); }));
    EXPECT_EQ (*result, 0);
    EXPECT_FALSE (white.window.isVisible());
    EXPECT_FALSE (white.window.keyPressed (juce::KeyPress ('a'))) << "other keys are left to others";

    white.window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return white.window.isShowing(); }));
    white.window.closeButtonPressed();
    EXPECT_FALSE (white.window.isVisible()) << "not modal: only hidden";
}

TEST_P (WidgetWindows, AComboBoxPopUpOpensAndChooses)
{
    WhiteWindow white;
    ASSERT_TRUE (pumpUntil ([&] { return white.window.isShowing(); }));
    pumpMessages (200);
    auto& box = white.dialog.choice;
    pointerTo (box.getScreenBounds().getCentre());
    xdo ({ "click", "1" });
    ASSERT_TRUE (pumpUntil ([&] { return box.isPopupActive(); })) << "a click opens the pop-up";
    pumpMessages (300);
    EXPECT_TRUE (session()->screenshot (screen ("combo_popup")));

    // Real keys this time. The menu starts at the selected item, id 2, so one Down reaches id 3
    // and Return takes it.
    session()->pressKey ("Down");
    pumpMessages (100);
    session()->pressKey ("Return");
    // Waits for both the closed pop-up and the reported choice, as the two need not happen in the
    // same turn of the message loop.
    ASSERT_TRUE (pumpUntil ([&] { return ! box.isPopupActive() && white.dialog.chosen != 0; }));
    EXPECT_EQ (white.dialog.chosen, 3) << "the item after the selected one";
    EXPECT_EQ (box.getText(), juce::translate ("String"));
}

// Runs each test once per language index. The lambda turns the index into the last part of the
// test's name, where googletest allows no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P (Languages, WidgetWindows, ::testing::Values (0, 1),
                          [] (const auto& p) { return p.param == 1 ? std::string ("Chinese") : std::string ("English"); });
