#pragma once

// What the tab player reads and sets of the product's parameter list: parameter values, the host tempo and
// beat rates, and the increment its clock advances by. The product's parameter list implements it; it lives
// above the tab player.

class KQParameterList;

class KQTabPlayerLinks
{
public:
    /** Parameter values and the host tempo fields. */
    virtual KQParameterList& getTabParameters() noexcept = 0;
    /** Beats per sample the running tab player advances by; its clock holds this address. */
    virtual double& getTabIncrement() noexcept = 0;

protected:
    ~KQTabPlayerLinks() = default;
};
