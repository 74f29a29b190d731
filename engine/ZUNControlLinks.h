#pragma once

// What the product's control module needs of its owner beyond the parameter values: the channel each
// string's notes go out on in MIDI-guitar mode, and where editor codes and displayed notes go. The product's
// parameter list implements it; it lives above the engine.

class KQParameterList;
class KQPluginController;
class ZUNLocalCtrlModule;

class ZUNControlLinks
{
public:
    /** The parameter values the module reads and the host-visible changes it makes (play mode, capo, tuners,
        tab and riff switches), with the MIDI-learn map. */
    virtual KQParameterList& getControlParameters() noexcept = 0;
    /** The MIDI channel of string 0 (lowest) to 3 in MIDI-guitar mode. Rendering thread; no allocation. */
    virtual int getStringChannel (int string) const noexcept = 0;
    virtual bool isMidiGuitarMode() const noexcept = 0;
    /** Where editor codes and displayed notes go; null when there is none. Any thread. */
    virtual KQPluginController* getControlController() const noexcept = 0;
    /** The module binds itself at construction and unbinds when it goes (a module that is no longer the bound
        one changes nothing). Message thread. */
    virtual void attachControlModule (ZUNLocalCtrlModule* module) noexcept = 0;
    virtual void detachControlModule (ZUNLocalCtrlModule* module) noexcept = 0;

protected:
    ~ZUNControlLinks() = default;
};
