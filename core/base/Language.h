#pragma once

#include <juce_core/juce_core.h>

// The interface language: one process-wide index (-1 until the first selection) and one installed translation
// table, shared by every plug-in instance. Texts shown to the user are translation keys looked up through
// JUCE's current mappings; a key without a translation shows as itself.

/** Selects language `index` of kUiLanguages (0 English, 1 Chinese). Does nothing when it is already selected;
    otherwise stores the index, writes its name (empty outside the list) as "Language" of section "info", and
    for 0 or 1 installs a fresh table from "Translation_EN.txt" or "Translation_CN.txt" in the localisation
    folder; a missing file gives an empty table. Any other index keeps the installed table.
    Message or constructing thread; reads files, allocates, takes a short lock. */
void setLanguage (int index);

/** The current index, -1 before any selection. Any thread; no allocation. */
int getLanguageIndex() noexcept;

/** 1 when `name` is exactly the second entry of kUiLanguages ("Chinese"), else 0. Any thread; no allocation. */
int languageIndexForName (const juce::String& name) noexcept;

/** setLanguage (languageIndexForName (name)). */
void setLanguageByName (const juce::String& name);

/** The start-up rule: the stored "Language" of section "info" selects Chinese only when it reads exactly
    "Chinese"; anything else, a missing key or file included, selects English. */
void selectLanguageFromSettings();

/** The translation file of language `index` (0 or 1) in the localisation folder; an empty File otherwise or
    when the folder is unknown. Allocates. */
juce::File getTranslationFile (int index);

/** The text for translation key `key` in the installed table, or the key itself. Use it (or TRANS) with the
    key written out as a literal: a test finds keys used that way and checks both translation files hold them.
    Any thread but audio; allocates. */
juce::String translateKey (const juce::String& key);
