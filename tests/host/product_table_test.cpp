// The maker's catalogue: its rows, keys, categories and pictures.
#include "host/HostFonts.h"
#include "host/KQPluginManager.h"
#include "host/ProductTable.h"
#include "ui/kit/KQImageControl.h"

#include <gtest/gtest.h>

#include <set>

using namespace tessary;

// The map's key, not productName, is what a lookup matches, so the loop checks how each key
// relates to its row. Giving a new product its own code and picture raises the row count from 38
// to 39 and both counts of 36 to 37.
TEST (ProductTable, HoldsTheCatalogueByLibraryName)
{
    EXPECT_EQ (kProductTable.size(), 38u);
    std::set<juce::String> codes;
    // This set compares addresses, not bytes. Two editions count as one picture when their rows
    // point at the same array; a second embedded copy of the same image would raise the count.
    std::set<const char*> pictures;
    std::set<int> categories;
    for (const auto& [key, row] : kProductTable)
    {
        codes.insert (row.code);
        pictures.insert (row.thumbnailData);
        categories.insert (row.category);
        // Category 8 rows are keyed by code and the rest by product name, which is why "HQN" is
        // found below while that row's productName is not.
        if (row.category == 8)
            EXPECT_EQ (key, row.code) << "the free product ships under its code";
        else
            EXPECT_EQ (key, row.productName);
        EXPECT_TRUE (hasMakerPrefix (key)) << key << ": the scan would never find it";
        EXPECT_TRUE (row.displayName.endsWith (row.model)) << key;
        EXPECT_TRUE (row.description.endsWithChar ('.')) << key;
        EXPECT_GE (row.category, 0);
        EXPECT_LE (row.category, 8);
        // The address must be built from productPageId, so the two fields of a row have to change
        // together.
        EXPECT_EQ (row.productPageUrl, getMakerSiteAddress() + "/en/pro-pd.asp?id=" + juce::String (row.productPageId)) << key;
        EXPECT_TRUE (row.productPageUrl.startsWith ("https://")) << key;
    }
    EXPECT_EQ (codes.size(), 36u) << "two editions share their product's code";
    EXPECT_EQ (pictures.size(), 36u) << "and its picture";
    // With categories held to 0 to 8 above, nine distinct values leave none of them empty.
    EXPECT_EQ (categories.size(), 9u) << "every category has products";
}

TEST (ProductTable, LooksUpWithExactLetterCase)
{
    const auto* zev = findProduct ("Quorl Zev");
    ASSERT_NE (zev, nullptr);
    EXPECT_EQ (zev->code, "ZEV");
    EXPECT_EQ (zev->category, 3);
    EXPECT_EQ (zev->displayName, "Acoustic Bass Zev");
    EXPECT_EQ (findProduct ("quorl zev"), nullptr);
    // The trailing space is significant: a lookup trims nothing, just as it folds no letter case.
    EXPECT_EQ (findProduct ("Quorl Zev "), nullptr);

    const auto* free = findProduct ("HQN");
    ASSERT_NE (free, nullptr);
    EXPECT_EQ (free->category, 8);
    EXPECT_EQ (findProduct (free->productName), nullptr) << "not under its product name";
}

TEST (ProductTable, NamesItsCategories)
{
    const std::pair<int, const char*> names[] = {
        { 0, "Acoustic Guitar" }, { 1, "Electric Guitar" }, { 2, "Metal" }, { 3, "Acoustic Bass" }, { 4, "Electric Bass" },
        { 5, "China" }, { 6, "Ethno" }, { 7, "Slide" }, { 8, "Free" }, { 9, "unknown type" }, { -1, "unknown type" },
        { 10, "unknown type" },
    };
    for (const auto& [category, name] : names)
        EXPECT_EQ (getCategoryName (category), name) << category;
}

TEST (ProductTable, EveryPictureIsTwoSquareFrames)
{
    // ASSERT_TRUE returns from this lambda alone, so an unreadable picture ends its own check and
    // the loop goes on to the next row.
    auto check = [] (const ProductInfo& row, const juce::String& what)
    {
        const auto image = loadCachedImage (row.thumbnailData, row.thumbnailSize);
        ASSERT_TRUE (image.isValid()) << what;
        EXPECT_EQ (image.getWidth(), 258) << what;
        // Two frames of 258 by 258 stacked give 516. The upper one covers rows 0 to 257, so (2, 2)
        // and (255, 255) lie near its opposite corners.
        EXPECT_EQ (image.getHeight(), 516) << what;
        // The upper frame is opaque: the browser draws it as the whole tile.
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 255) << what;
        EXPECT_EQ (image.getPixelAt (255, 255).getAlpha(), 255) << what;
    };
    for (const auto& [key, row] : kProductTable)
        check (row, key);
    check (kDefaultProduct, "the default row");
    EXPECT_EQ (kDefaultProduct.category, kUnknownCategory);
    EXPECT_TRUE (kDefaultProduct.productName.isEmpty() && kDefaultProduct.displayName.isEmpty()
                 && kDefaultProduct.model.isEmpty() && kDefaultProduct.productPageUrl.isEmpty());
    EXPECT_EQ (kDefaultProduct.productPageId, 0);
}

TEST (ProductTable, EveryDescriptionLeavesRoomForTheProductPageLinkInTheNarrowestWindow)
{
    // The information panel of the narrowest main window with the browser shown is 629 pixels wide; the
    // link to the product page starts 64 pixels after the description, at the base font's 16 pixels, and
    // is about 110 pixels long.
    const auto font = getBaseFont (16.0f);
    for (const auto& [key, row] : kProductTable)
    {
        // Rounded up to whole pixels. The limit below leaves 629 - 64 - 110 = 455 pixels for the
        // text, so a longer description fails here.
        const auto width = std::ceil (font.getStringWidthFloat (row.description));
        EXPECT_LE (width + 64 + 110, 629) << key << ": " << row.description << " (" << width << " px)";
        EXPECT_TRUE (row.description.endsWithChar ('.')) << key;
    }
}
