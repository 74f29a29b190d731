#pragma once

// The maker's catalogue as the host knows it: which plug-in libraries it accepts and in which category it
// shows them, the texts of the browser and the product information, and each product's picture. Built
// before anything of the host runs and only read afterwards, from any thread.

#include <juce_core/juce_core.h>

#include <map>

namespace tessary
{
/** The category of a plug-in that is not in the table. */
inline constexpr int kUnknownCategory = 9;

struct ProductInfo
{
    /** The product's short code; two editions of a product share theirs (and their picture). */
    juce::String code;
    /** The short model name: the text under a thumbnail. */
    juce::String model;
    /** The category word or words and the model: the text of a list row. */
    juce::String displayName;
    /** The full product name: the title of the product information. */
    juce::String productName;
    juce::String description;
    /** The product's page on the maker's site. */
    juce::String productPageUrl;
    int productPageId = 0;
    /** A 258 x 516 PNG: two square frames, the upper shown in the browser, the lower lit. */
    const char* thumbnailData = nullptr;
    int thumbnailSize = 0;
    /** 0 to 8 (getCategoryName), kUnknownCategory for the default row. */
    int category = kUnknownCategory;
};

/** The catalogue by the base name of each product's plug-in library (the file name without its extension):
    the product name, or the code for the free product. Keys compare with exact letter case. */
extern const std::map<juce::String, ProductInfo> kProductTable;

/** The row of a found plug-in that is not in the table: empty texts, category kUnknownCategory and the
    default picture. */
extern const ProductInfo kDefaultProduct;

/** The heading of a category: "Acoustic Guitar" ... "Free" for 0 to 8, "unknown type" for anything else. */
juce::String getCategoryName (int category);

/** The row of a library's base name, or null. */
const ProductInfo* findProduct (const juce::String& name);

/** The maker's web site, where the product pages are (scheme and host, no closing "/"). */
juce::String getMakerSiteAddress();

/** The address of a product page: the site, "/en/pro-pd.asp" and "?id=" with the page number. */
juce::String makeProductPageUrl (int pageId);
} // namespace tessary
