/*
 * Decodes the riff editor's embedded pictures once into a fixed table and hands them out by slot
 * number. The first getRifferImages() call creates the table through a JUCE singleton whose
 * constructor fills the slots. The RifferImages functions then turn a small number from their own
 * range into a slot by adding an offset. Slots that neither list names keep a default-constructed,
 * null image, so a gap and an out-of-range request look the same to the caller. Images are handles
 * to shared pixels, so returning them by value copies no picture data.
 */
#include "ui/riffer/RifferImages.h"

#include <ZevPictures.h>

namespace
{
class RifferImageTable final : public juce::DeletedAtShutdown
{
public:
    RifferImageTable()
    {
        struct Slot
        {
            // Position in the image array. It must stay below kRifferImageCount, because
            // operator[] on std::array makes no range check.
            int index;
            const char* data;
            int size;
        };
        using namespace ZevPictures;
        // Whole pictures: marks drawn from their 20 x 20 (or 40 x 40) pixels, tool icons as two-frame strips.
        const Slot whole[] = {
            { 0, ArticulationSus_png, ArticulationSus_pngSize },   { 2, ArticulationNH_png, ArticulationNH_pngSize },
            { 1, ArticulationAcc_png, ArticulationAcc_pngSize },   { 3, ArticulationPM_png, ArticulationPM_pngSize },
            { 4, ArticulationSliIB_png, ArticulationSliIB_pngSize }, { 37, ArticulationSliU_png, ArticulationSliU_pngSize },
            { 5, ArticulationSliIA_png, ArticulationSliIA_pngSize }, { 6, ArticulationBuzz_png, ArticulationBuzz_pngSize },
            { 8, ArticulationSliU_png, ArticulationSliU_pngSize }, { 9, ArticulationHO_png, ArticulationHO_pngSize },
            { 10, RiffButtonSelect_png, RiffButtonSelect_pngSize }, { 11, RiffButtonMove_png, RiffButtonMove_pngSize },
            { 13, RiffButtonDraw_png, RiffButtonDraw_pngSize },     { 14, WhiteIconDelete_png, WhiteIconDelete_pngSize },
            { 15, WhiteIconDuplicate_png, WhiteIconDuplicate_pngSize }, { 17, RiffButtonSplit_png, RiffButtonSplit_pngSize },
            { 18, RiffButtonGlue_png, RiffButtonGlue_pngSize },
            { 40, AuxLegato_png, AuxLegato_pngSize },                { 39, AuxFX_png, AuxFX_pngSize },
            { 38, AuxAux_png, AuxAux_pngSize },
        };
        // Menu icons: the first (normal) frame of a two-frame icon, 52 x 52.
        const Slot clipped[] = {
            { 20, WhiteIconUndo_png, WhiteIconUndo_pngSize },       { 21, WhiteIconRedo_png, WhiteIconRedo_pngSize },
            { 22, WhiteIconCut_png, WhiteIconCut_pngSize },         { 23, WhiteIconCopy_png, WhiteIconCopy_pngSize },
            { 24, WhiteIconDuplicate_png, WhiteIconDuplicate_pngSize }, { 25, WhiteIconPaste_png, WhiteIconPaste_pngSize },
            { 26, WhiteIconDelete_png, WhiteIconDelete_pngSize },   { 27, WhiteIconRemove_png, WhiteIconRemove_pngSize },
            { 28, WhiteIconNew_png, WhiteIconNew_pngSize },         { 29, WhiteIconSelectAll1_png, WhiteIconSelectAll1_pngSize },
            { 30, WhiteIconDeoverlap_png, WhiteIconDeoverlap_pngSize }, { 31, WhiteIconRounding_png, WhiteIconRounding_pngSize },
            { 35, WhiteIconLegato_png, WhiteIconLegato_pngSize },   { 36, WhiteIconRestrict_png, WhiteIconRestrict_pngSize },
        };
        for (const auto& s : whole)
            images[(size_t) s.index] = juce::ImageCache::getFromMemory (s.data, s.size);
        for (const auto& s : clipped)
        {
            // The clip keeps the top-left corner and shares the pixels of the cached picture: from
            // a strip 104 wide, columns 0 to 51 remain. A picture that failed to decode is skipped
            // and its slot stays null.
            const auto picture = juce::ImageCache::getFromMemory (s.data, s.size);
            if (picture.isValid())
                images[(size_t) s.index] = picture.getClippedImage (picture.getBounds().withSize (52, 52));
        }
        // The four rounding commands share one icon.
        for (int i : { 32, 33, 34 })
            images[(size_t) i] = images[31];
    }

    // Resets the static instance pointer, so that a later getInstance() builds a new table instead
    // of returning the deleted one.
    ~RifferImageTable() override { clearSingletonInstance(); }

    RifferImageSet images;

    JUCE_DECLARE_SINGLETON (RifferImageTable, false)
};

JUCE_IMPLEMENT_SINGLETON (RifferImageTable)

juce::Image slot (int index, int first, int count)
{
    // Checks the index within its own group, so a bad number cannot reach a neighbouring group.
    // For example menuIcon (1) reads slot 19 + 1 = 20, while menuIcon (18) fails the test against
    // 18 and gives a null image.
    return index >= 0 && index < count ? getRifferImages()[(size_t) (first + index)] : juce::Image();
}
} // namespace

const RifferImageSet& getRifferImages() { return RifferImageTable::getInstance()->images; }

namespace RifferImages
{
juce::Image articulation (int a) { return slot (a, 0, 5); }
juce::Image legatoType (int t) { return slot (t, 5, 2); }
juce::Image slideOut (int k) { return slot (k, 7, 3); }
juce::Image menuIcon (int command) { return slot (command, 19, 18); }
// Kinds run against the slot order (0 reads slot 40, 2 reads slot 38), so this does its own range
// check instead of going through slot().
juce::Image rowMark (int kind) { return kind >= 0 && kind <= 2 ? getRifferImages()[(size_t) (40 - kind)] : juce::Image(); }
} // namespace RifferImages
