/*
 * Turns a category number into display text by using it as the index into a fixed table.
 */
#include "Product/Categories.h"

namespace Ostrel::Product
{
wxString GetCategoryName(int number)
{
    static const char* const names[StandardCategoryCount] = {
        "Acoustic", "Bass",     "Wind",  "Drum",     "Fantasy", "FX",     "Lead",     "Organ",
        "Pad",      "Piano",    "Pluck", "String",   "Synth",   "Vocal",  "User",     "User 2",
        "User 3",   "None",     "B3",    "Farf",     "Vx",      "Grand",  "Upright",  "EPiano",
        "Wurl",     "Clav/Hps", "Pipe",  "Clavinet", "Harpsi",  "EGrand", "Arpeggio", "Pedal",
    };
    // Has to precede the range test, which would otherwise turn -1 into "Undefined" instead of the
    // empty text.
    if (number == NoCategory)
        return wxString();
    if (number < 0 || number >= StandardCategoryCount)
        return "Undefined";
    return names[number];
}
} // namespace Ostrel::Product
