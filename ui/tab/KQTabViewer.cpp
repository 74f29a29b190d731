/*
 * Builds the header labels and the scrolling score, and refills both from the song the player
 * currently holds. The two update methods read the player afresh on each call and keep no copy of
 * the song. A drop runs from the drag check to the player's load, then to the path callback and a
 * change message; the drop code does not refresh the labels or the score itself, so that is left
 * to whoever receives the message.
 */
#include "ui/tab/KQTabViewer.h"

#include "ui/kit/KQLookAndFeels.h"

KQTabViewer::KQTabViewer (juce::ChangeListener* listener, KQTabPlayer& p, KQPluginController& controller) : player (p)
{
    const struct
    {
        KQLabel& label;
        float height;
        juce::Justification justification;
        const char* title;
    } labels[] = {
        { titleLabel, 20.0f, juce::Justification::centred, "Song title" },
        { tabAuthorLabel, 12.0f, juce::Justification::centredRight, "Tab author" },
        { tempoLabel, 12.0f, juce::Justification::centredRight, "Tempo" },
        { capoLabel, 0.0f, juce::Justification::centredLeft, "Capo" },
    };
    for (const auto& l : labels)
    {
        // A height of 0 keeps the label's default font, as for the capo.
        if (l.height > 0.0f)
            l.label.setFont (juce::Font (l.height, juce::Font::plain));
        l.label.setJustificationType (l.justification);
        l.label.setColour (juce::Label::textColourId, juce::Colours::black);
        l.label.setTitle (l.title);
        l.label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (l.label);
    }

    if (listener != nullptr)
        addChangeListener (listener);
    viewport.setLookAndFeel (getLookAndFeelV1());
    viewport.setScrollBarsShown (false, true);
    auto& bar = viewport.getHorizontalScrollBar();
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    bar.setName ("TabHScrollBar");
    viewport.setTitle ("Tab score");
    addAndMakeVisible (viewport);

    // Runs resized() at once, so the viewport has its bounds before the score is built on it.
    // resized() must therefore not touch the score, which does not exist yet.
    setSize (kWidth, kHeight);
    tab.emplace (player, viewport, controller);

    // The player may already hold a song when the viewer is created. This has to follow the
    // score's creation, because the layout call uses it.
    if (player.hasSong())
    {
        updateHeaderLabels();
        updateCapoAndLayout();
    }
}

KQTabViewer::~KQTabViewer()
{
    // The score first: the viewport holds it only weakly.
    tab.reset();
    viewport.setLookAndFeel (nullptr);
    removeAllChangeListeners();
}

void KQTabViewer::updateHeaderLabels()
{
    const auto* song = player.getSong();
    if (song == nullptr)
        return;
    // An empty field, or one whose shown text is not plain, gives an empty string, which blanks
    // the label instead of leaving the previous song's text.
    const auto shown = [] (const juce::String& field) -> juce::String
    {
        const auto text = KQTab::shownText (field);
        return field.isNotEmpty() && KQTab::isPlainText (text) ? text : juce::String();
    };
    titleLabel.setValueText (shown (song->title), juce::dontSendNotification);
    const auto author = shown (song->tabAuthor);
    tabAuthorLabel.setValueText (author.isNotEmpty() ? "Tab by " + author : juce::String(), juce::dontSendNotification);
    tempoLabel.setValueText ("Tempo = " + juce::String (song->tempo), juce::dontSendNotification);
}

void KQTabViewer::updateCapoAndLayout()
{
    const auto* song = player.getSong();
    const int t = player.getTrackIndex();
    // Without a valid track the old capo text and layout stay as they are.
    if (song == nullptr || t < 0 || t >= (int) song->tracks.size())
        return;
    const int capo = song->tracks[(size_t) t].capo;
    capoLabel.setValueText (capo != 0 ? "Capo = " + juce::String (capo) : juce::String(), juce::dontSendNotification);
    tab->updateLayout();
}

void KQTabViewer::resized()
{
    const int w = getWidth(), h = getHeight();
    // Centred: at width 1188 the title starts at x = 394.
    titleLabel.setBounds ((w - 400) / 2, 5, 400, 20);
    tabAuthorLabel.setBounds (w - 225, 11, 150, 12);
    tempoLabel.setBounds (w - 75, 11, 80, 12);
    capoLabel.setBounds (3, 0, 100, 20);
    viewport.setBounds (0, 21, w, h - 21);
}

bool KQTabViewer::isTabPath (const juce::String& path)
{
    for (auto* extension : { ".gpx", ".gp5", ".gp4", ".gp3" })
        if (path.contains (extension))
            return true;
    return false;
}

bool KQTabViewer::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Only the first file counts, and nothing is accepted while the player runs.
    return ! player.isRunning() && ! files.isEmpty() && isTabPath (files[0]);
}

void KQTabViewer::filesDropped (const juce::StringArray& files, int, int)
{
    // Checked again because playback may have started since the drag entered.
    if (! isInterestedInFileDrag (files))
        return;
    const auto path = juce::File (files[0]).getFullPathName();
    if (! player.loadTabFile (path))
        return;
    // The path is handed over synchronously, before the asynchronous change message, so listeners
    // react with it already delivered.
    if (onFileLoaded)
        onFileLoaded (path);
    sendChangeMessage();
}
