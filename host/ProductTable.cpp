/*
 * Holds the maker's products as literal rows, turns them into a map keyed by plug-in library base
 * name, and answers lookups of a product, a category heading and a page address. buildTable copies
 * the literals into ProductInfo values and adds the address through makeProductPageUrl; its result
 * becomes the constant kProductTable. findProduct hands out pointers into that map, and
 * kDefaultProduct stands beside it as a separate row with the same fields. The address builder
 * reads just a compile-time constant, so it already works while the table itself is being
 * initialised.
 */
#include "host/ProductTable.h"

#include "tables/TableInit.h"

#include <TessaryPictures.h>

namespace tessary
{
namespace
{
// The maker's site; the product pages are "<site>/en/pro-pd.asp?id=<page>".
constexpr const char* kMakerSite = "https://quorldariv.example";

// One catalogue line in plain literals. The rows are initialised by position, so a field moved,
// added or removed here needs the same change in the rows and in the loop of buildTable.
struct Row
{
    // Must be unique, since it becomes the map key. "Quorl Voltan" and "Quorl Voltan Vintage"
    // differ here although both carry the code QVT.
    const char* key;
    const char* code;
    const char* model;
    const char* displayName;
    const char* productName;
    const char* description;
    int pageId;
    // Points at the embedded picture data. Only the pointer is carried on into ProductInfo; the
    // bytes are not copied.
    const char* thumbnail;
    int thumbnailSize;
    // Index into the names of getCategoryName, 0 to 8, so the numbers in the rows and the order of
    // those names must change together.
    int category;
};

// Pastes the code into two picture names and yields two initialisers, data and size, which fill
// two neighbouring fields of Row: TESSARY_THUMB (QAD) gives ThumbQAD_png and ThumbQAD_pngSize. A
// code without a picture of that name does not compile.
#define TESSARY_THUMB(code) TessaryPictures::Thumb##code##_png, TessaryPictures::Thumb##code##_pngSize

// Runs once, as the initialiser of kProductTable. The free product is the exception among the
// keys: it is stored under "HQN", so a lookup of its product name "Quorl Hinge" finds nothing.
std::map<juce::String, ProductInfo> buildTable()
{
    // Built here rather than as a static array: the table is made before the other statics of this file.
    // Key, code, model, list text, product name, description, page, picture, category.
    const Row rows[] = {
        { "Quorl Ardent", "QAD", "Ardent", "Acoustic Guitar Ardent", "Quorl Ardent",
          "A steel-string dreadnought with a deep, balanced body.", 101, TESSARY_THUMB (QAD), 0 },
        { "Quorl Sable", "QSB", "Sable", "Acoustic Guitar Sable", "Quorl Sable",
          "A nylon-string classical guitar for fingerstyle, bossa nova and ballads.", 102, TESSARY_THUMB (QSB), 0 },
        { "Quorl Lumen", "QLM", "Lumen", "Acoustic Guitar Lumen", "Quorl Lumen",
          "A small parlour guitar with a bright, intimate voice.", 103, TESSARY_THUMB (QLM), 0 },
        { "Quorl Harrow", "QHR", "Harrow", "Acoustic Guitar Harrow", "Quorl Harrow",
          "A twelve-string acoustic guitar with shimmering octave courses.", 104, TESSARY_THUMB (QHR), 0 },
        { "Quorl Verano", "QVR", "Verano", "Acoustic Guitar Verano", "Quorl Verano",
          "A flamenco guitar with rasgueado, golpe and tremolo.", 105, TESSARY_THUMB (QVR), 0 },

        { "Quorl Voltan", "QVT", "Voltan", "Electric Guitar Voltan", "Quorl Voltan",
          "A single-coil electric guitar from glassy clean to crunch.", 111, TESSARY_THUMB (QVT), 1 },
        { "Quorl Voltan Vintage", "QVT", "Voltan Vintage", "Electric Guitar Voltan Vintage", "Quorl Voltan Vintage",
          "The Voltan recorded through a valve combo of the sixties.", 112, TESSARY_THUMB (QVT), 1 },
        { "Quorl Brasso", "QBR", "Brasso", "Electric Guitar Brasso", "Quorl Brasso",
          "A humbucker electric guitar for rock rhythm and singing leads.", 113, TESSARY_THUMB (QBR), 1 },
        { "Quorl Cinder", "QCN", "Cinder", "Electric Guitar Cinder", "Quorl Cinder",
          "A semi-hollow jazz guitar, warm and round.", 114, TESSARY_THUMB (QCN), 1 },
        { "Quorl Riptide", "QRT", "Riptide", "Electric Guitar Riptide", "Quorl Riptide",
          "A surf guitar with spring reverb and a tremolo arm.", 115, TESSARY_THUMB (QRT), 1 },
        { "Quorl Gilt", "QGT", "Gilt", "Electric Guitar Gilt", "Quorl Gilt",
          "A gold-top electric guitar with thick, long sustain.", 116, TESSARY_THUMB (QGT), 1 },

        { "Quorl Anvil", "QAN", "Anvil", "Metal Guitar Anvil", "Quorl Anvil",
          "A seven-string metal guitar with tight palm mutes and drop tunings.", 121, TESSARY_THUMB (QAN), 2 },
        { "Quorl Basalt", "QBS", "Basalt", "Metal Guitar Basalt", "Quorl Basalt",
          "A baritone guitar for low-tuned, percussive riffs.", 122, TESSARY_THUMB (QBS), 2 },
        { "Quorl Ravager", "QRV", "Ravager", "Metal Guitar Ravager", "Quorl Ravager",
          "A high-gain rhythm guitar recorded for fast, doubled riffs.", 123, TESSARY_THUMB (QRV), 2 },
        { "Quorl Obsidian", "QOB", "Obsidian", "Metal Guitar Obsidian", "Quorl Obsidian",
          "An eight-string extended-range guitar with fanned frets.", 124, TESSARY_THUMB (QOB), 2 },

        { "Quorl Zev", "ZEV", "Zev", "Acoustic Bass Zev", "Quorl Zev",
          "An upright bass, plucked and slapped, with riffs and tabs.", 131, TESSARY_THUMB (ZEV), 3 },
        { "Quorl Timber", "QTB", "Timber", "Acoustic Bass Timber", "Quorl Timber",
          "An acoustic bass guitar with a woody, percussive low end.", 132, TESSARY_THUMB (QTB), 3 },
        { "Quorl Mardo", "QMD", "Mardo", "Acoustic Bass Mardo", "Quorl Mardo",
          "A fretless acoustic bass with slides and a singing tone.", 133, TESSARY_THUMB (QMD), 3 },

        { "Quorl Gravel", "QGR", "Gravel", "Electric Bass Gravel", "Quorl Gravel",
          "A split-coil electric bass for rock and soul, fingered or picked.", 141, TESSARY_THUMB (QGR), 4 },
        { "Quorl Gravel Studio", "QGR", "Gravel Studio", "Electric Bass Gravel Studio", "Quorl Gravel Studio",
          "The Gravel recorded direct and through a studio amplifier.", 142, TESSARY_THUMB (QGR), 4 },
        { "Quorl Jetty", "QJT", "Jetty", "Electric Bass Jetty", "Quorl Jetty",
          "A twin-pickup electric bass with a growling bridge tone.", 143, TESSARY_THUMB (QJT), 4 },
        { "Quorl Fathom", "QFT", "Fathom", "Electric Bass Fathom", "Quorl Fathom",
          "A five-string active bass with a deep low B.", 144, TESSARY_THUMB (QFT), 4 },
        { "Quorl Pulse", "QPL", "Pulse", "Electric Bass Pulse", "Quorl Pulse",
          "A slap bass with thumb, pop and ghost notes.", 145, TESSARY_THUMB (QPL), 4 },
        { "Quorl Tundra", "QTD", "Tundra", "Electric Bass Tundra", "Quorl Tundra",
          "A fretless electric bass with expressive glides.", 146, TESSARY_THUMB (QTD), 4 },

        { "Quorl Pipa", "QPP", "Pipa", "China Pipa", "Quorl Pipa",
          "A four-string Chinese lute with tremolo, bends and harmonics.", 151, TESSARY_THUMB (QPP), 5 },
        { "Quorl Guzheng", "QGZ", "Guzheng", "China Guzheng", "Quorl Guzheng",
          "A twenty-one-string zither with glissandi and pressed notes.", 152, TESSARY_THUMB (QGZ), 5 },
        { "Quorl Ruan", "QRU", "Ruan", "China Ruan", "Quorl Ruan",
          "A round-bodied Chinese lute with a mellow, plucked voice.", 153, TESSARY_THUMB (QRU), 5 },
        { "Quorl Liuqin", "QLQ", "Liuqin", "China Liuqin", "Quorl Liuqin",
          "A small soprano lute, bright and agile.", 154, TESSARY_THUMB (QLQ), 5 },
        { "Quorl Yangqin", "QYQ", "Yangqin", "China Yangqin", "Quorl Yangqin",
          "A hammered dulcimer with rolls and damped strokes.", 155, TESSARY_THUMB (QYQ), 5 },

        { "Quorl Oud", "QOD", "Oud", "Ethno Oud", "Quorl Oud",
          "A fretless Arabic lute with quarter-tone tunings.", 161, TESSARY_THUMB (QOD), 6 },
        { "Quorl Sitar", "QST", "Sitar", "Ethno Sitar", "Quorl Sitar",
          "A sitar with sympathetic strings and deep string bends.", 162, TESSARY_THUMB (QST), 6 },
        { "Quorl Bouzouki", "QBZ", "Bouzouki", "Ethno Bouzouki", "Quorl Bouzouki",
          "A long-necked Greek bouzouki with paired courses.", 163, TESSARY_THUMB (QBZ), 6 },
        { "Quorl Charango", "QCH", "Charango", "Ethno Charango", "Quorl Charango",
          "A small Andean charango with bright, quick strums.", 164, TESSARY_THUMB (QCH), 6 },
        { "Quorl Saz", "QSZ", "Saz", "Ethno Saz", "Quorl Saz",
          "A Turkish saz with fast picking and microtonal frets.", 165, TESSARY_THUMB (QSZ), 6 },

        { "Quorl Resonator", "QRS", "Resonator", "Slide Resonator", "Quorl Resonator",
          "A resonator guitar played with a bottleneck slide.", 171, TESSARY_THUMB (QRS), 7 },
        { "Quorl Lap Steel", "QLS", "Lap Steel", "Slide Lap Steel", "Quorl Lap Steel",
          "A lap steel guitar with bar slides and volume swells.", 172, TESSARY_THUMB (QLS), 7 },
        { "Quorl Pedal Steel", "QPS", "Pedal Steel", "Slide Pedal Steel", "Quorl Pedal Steel",
          "A pedal steel guitar with pedal and knee-lever bends.", 173, TESSARY_THUMB (QPS), 7 },

        { "HQN", "HQN", "Hinge", "Free Hinge", "Quorl Hinge",
          "A free nylon-string guitar to try the maker's instruments with.", 181, TESSARY_THUMB (HQN), 8 },
    };

    // Iteration follows the sorted keys, not the order of the rows above: "HQN" is the last row
    // but comes before "Quorl Anvil".
    std::map<juce::String, ProductInfo> table;
    // emplace leaves an existing entry alone, so of two rows with the same key the later one would
    // be dropped silently. The values follow the field order of ProductInfo, where the page
    // address stands between the description and the page number.
    for (const auto& r : rows)
        table.emplace (juce::String (r.key),
                       ProductInfo { r.code, r.model, r.displayName, r.productName, r.description,
                                     makeProductPageUrl (r.pageId), r.pageId, r.thumbnail, r.thumbnailSize,
                                     r.category });
    return table;
}

#undef TESSARY_THUMB
} // namespace

juce::String getMakerSiteAddress() { return kMakerSite; }

// Appends the number in decimal and checks nothing, so an unknown page still yields an address.
// For 101 the part after the site is "/en/pro-pd.asp?id=101".
juce::String makeProductPageUrl (int pageId)
{
    // The first operand has to be a juce::String, because two plain character pointers cannot be
    // joined with +.
    return juce::String (kMakerSite) + "/en/pro-pd.asp?id=" + juce::String (pageId);
}

// The initialiser reaches kMakerSite through makeProductPageUrl; that constant is constexpr and
// needs no start-up code, so the order of initialisation does not matter for it. As the map is
// const, no entry is added or removed later, and pointers from findProduct stay valid as long as
// the table lives.
const std::map<juce::String, ProductInfo> kProductTable ZEV_TABLE_INIT = buildTable();

// Filled by position: six empty texts from code to productPageUrl, page number 0, then picture and
// category. The address is left empty rather than built from page 0.
const ProductInfo kDefaultProduct ZEV_TABLE_INIT { {}, {}, {}, {}, {}, {}, 0,
                                                   TessaryPictures::ThumbDefault_png,
                                                   TessaryPictures::ThumbDefault_pngSize, kUnknownCategory };

juce::String getCategoryName (int category)
{
    // The position is the category number. A new category needs a name here, a higher bound in the
    // return below and a kUnknownCategory beyond it, since 9 is now the first number past the end.
    static const char* const names[] = { "Acoustic Guitar", "Electric Guitar", "Metal", "Acoustic Bass",
                                         "Electric Bass", "China", "Ethno", "Slide", "Free" };
    // The range is tested before the array is read: 8 gives "Free", while -1 and kUnknownCategory
    // (9) give the fallback text.
    return category >= 0 && category < 9 ? juce::String (names[category]) : juce::String ("unknown type");
}

const ProductInfo* findProduct (const juce::String& name)
{
    // The whole key must match, so the caller strips folder and extension first; "quorl ardent"
    // does not find "Quorl Ardent".
    const auto it = kProductTable.find (name);
    // The row stays owned by the table and must not be deleted. An unknown name gives null, not
    // kDefaultProduct, so the caller decides what to show instead.
    return it != kProductTable.end() ? &it->second : nullptr;
}
} // namespace tessary
