/*
 * Holds constant colour tables that can be read at compile time. Each hue is an aggregate filled
 * by position, and shade() turns a number into one of its fields, falling back to the hue's
 * primary colour for a number it has no case for. swatchOf() goes the other way, from a 500 colour
 * to the whole swatch, so that a caller who holds just that colour can reach the hue's other
 * shades. Colours are 32-bit QRgb values with alpha in the top byte.
 */
#pragma once

#include <QRgb>

namespace zd {

// The Material Design colour palette, the one table every screen names its colours from: a hue
// and a shade (deep purple 300 is MaterialColors::deepPurple.shade(300)); a hue named without a
// shade is its 500 shade, and an accent without a shade its A200.
struct MaterialSwatch {
    // The tables below fill these by position, so the order must stay from 50 to 900. The
    // in-between shades come last for the same reason: a hue listing ten colours leaves them at 0.
    QRgb s50, s100, s200, s300, s400, s500, s600, s700, s800, s900;
    // Shades between the standard ones, where the palette has them (grey 350 and 850); 0 elsewhere.
    QRgb s350 = 0, s850 = 0;

    // The colour of a shade; an unknown shade gives the 500 shade.
    constexpr QRgb shade(int value) const {
        // 500 has no case of its own and takes the default, as does a number between shades:
        // red.shade(450) is 0xFFF44336, the same as red.shade(500).
        switch (value) {
        case 50:
            return s50;
        case 100:
            return s100;
        case 200:
            return s200;
        case 300:
            return s300;
        case 350:
            // 0 can mark a missing shade because the colours in the tables all carry alpha 0xFF.
            // So grey.shade(350) gives 0xFFD6D6D6, while red.shade(350) gives red's 500 shade and
            // not its 300 or 400 neighbour.
            return s350 != 0 ? s350 : s500;
        case 400:
            return s400;
        case 600:
            return s600;
        case 700:
            return s700;
        case 800:
            return s800;
        case 850:
            // The same fallback as for 350: grey.shade(850) is 0xFF303030, but blue.shade(850) is
            // blue's 500 shade, 0xFF2196F3, which is lighter than its 800.
            return s850 != 0 ? s850 : s500;
        case 900:
            return s900;
        default:
            return s500;
        }
    }
    constexpr QRgb primary() const { return s500; }
};

// The accent shades A100, A200, A400 and A700 of a hue.
struct MaterialAccentSwatch {
    // Also filled by position, from A100 to A700.
    QRgb a100, a200, a400, a700;

    // Takes the number without the letter: redAccent.shade(400) is A400, 0xFFFF1744. 200 goes
    // through the default together with unknown numbers, so shade(500), valid on a full swatch,
    // gives A200 here.
    constexpr QRgb shade(int value) const {
        switch (value) {
        case 100:
            return a100;
        case 400:
            return a400;
        case 700:
            return a700;
        default:
            return a200;
        }
    }
    constexpr QRgb primary() const { return a200; }
};

namespace MaterialColors {

// Ten colours in the order 50, 100, 200 and so on to 900, so the sixth, which opens the second
// row, is the 500 shade that primary() returns and swatchOf() looks for. Being inline, each table
// is one object with one address across the whole program.
inline constexpr MaterialSwatch red{0xFFFFEBEE, 0xFFFFCDD2, 0xFFEF9A9A, 0xFFE57373, 0xFFEF5350,
                                    0xFFF44336, 0xFFE53935, 0xFFD32F2F, 0xFFC62828, 0xFFB71C1C};
inline constexpr MaterialSwatch pink{0xFFFCE4EC, 0xFFF8BBD0, 0xFFF48FB1, 0xFFF06292, 0xFFEC407A,
                                     0xFFE91E63, 0xFFD81B60, 0xFFC2185B, 0xFFAD1457, 0xFF880E4F};
inline constexpr MaterialSwatch purple{0xFFF3E5F5, 0xFFE1BEE7, 0xFFCE93D8, 0xFFBA68C8, 0xFFAB47BC,
                                       0xFF9C27B0, 0xFF8E24AA, 0xFF7B1FA2, 0xFF6A1B9A, 0xFF4A148C};
inline constexpr MaterialSwatch deepPurple{0xFFEDE7F6, 0xFFD1C4E9, 0xFFB39DDB, 0xFF9575CD, 0xFF7E57C2,
                                           0xFF673AB7, 0xFF5E35B1, 0xFF512DA8, 0xFF4527A0, 0xFF311B92};
inline constexpr MaterialSwatch indigo{0xFFE8EAF6, 0xFFC5CAE9, 0xFF9FA8DA, 0xFF7986CB, 0xFF5C6BC0,
                                       0xFF3F51B5, 0xFF3949AB, 0xFF303F9F, 0xFF283593, 0xFF1A237E};
inline constexpr MaterialSwatch blue{0xFFE3F2FD, 0xFFBBDEFB, 0xFF90CAF9, 0xFF64B5F6, 0xFF42A5F5,
                                     0xFF2196F3, 0xFF1E88E5, 0xFF1976D2, 0xFF1565C0, 0xFF0D47A1};
inline constexpr MaterialSwatch lightBlue{0xFFE1F5FE, 0xFFB3E5FC, 0xFF81D4FA, 0xFF4FC3F7, 0xFF29B6F6,
                                          0xFF03A9F4, 0xFF039BE5, 0xFF0288D1, 0xFF0277BD, 0xFF01579B};
inline constexpr MaterialSwatch cyan{0xFFE0F7FA, 0xFFB2EBF2, 0xFF80DEEA, 0xFF4DD0E1, 0xFF26C6DA,
                                     0xFF00BCD4, 0xFF00ACC1, 0xFF0097A7, 0xFF00838F, 0xFF006064};
inline constexpr MaterialSwatch teal{0xFFE0F2F1, 0xFFB2DFDB, 0xFF80CBC4, 0xFF4DB6AC, 0xFF26A69A,
                                     0xFF009688, 0xFF00897B, 0xFF00796B, 0xFF00695C, 0xFF004D40};
inline constexpr MaterialSwatch green{0xFFE8F5E9, 0xFFC8E6C9, 0xFFA5D6A7, 0xFF81C784, 0xFF66BB6A,
                                      0xFF4CAF50, 0xFF43A047, 0xFF388E3C, 0xFF2E7D32, 0xFF1B5E20};
inline constexpr MaterialSwatch lightGreen{0xFFF1F8E9, 0xFFDCEDC8, 0xFFC5E1A5, 0xFFAED581, 0xFF9CCC65,
                                           0xFF8BC34A, 0xFF7CB342, 0xFF689F38, 0xFF558B2F, 0xFF33691E};
inline constexpr MaterialSwatch lime{0xFFF9FBE7, 0xFFF0F4C3, 0xFFE6EE9C, 0xFFDCE775, 0xFFD4E157,
                                     0xFFCDDC39, 0xFFC0CA33, 0xFFAFB42B, 0xFF9E9D24, 0xFF827717};
inline constexpr MaterialSwatch yellow{0xFFFFFDE7, 0xFFFFF9C4, 0xFFFFF59D, 0xFFFFF176, 0xFFFFEE58,
                                       0xFFFFEB3B, 0xFFFDD835, 0xFFFBC02D, 0xFFF9A825, 0xFFF57F17};
inline constexpr MaterialSwatch amber{0xFFFFF8E1, 0xFFFFECB3, 0xFFFFE082, 0xFFFFD54F, 0xFFFFCA28,
                                      0xFFFFC107, 0xFFFFB300, 0xFFFFA000, 0xFFFF8F00, 0xFFFF6F00};
inline constexpr MaterialSwatch orange{0xFFFFF3E0, 0xFFFFE0B2, 0xFFFFCC80, 0xFFFFB74D, 0xFFFFA726,
                                       0xFFFF9800, 0xFFFB8C00, 0xFFF57C00, 0xFFEF6C00, 0xFFE65100};
inline constexpr MaterialSwatch deepOrange{0xFFFBE9E7, 0xFFFFCCBC, 0xFFFFAB91, 0xFFFF8A65, 0xFFFF7043,
                                           0xFFFF5722, 0xFFF4511E, 0xFFE64A19, 0xFFD84315, 0xFFBF360C};
inline constexpr MaterialSwatch brown{0xFFEFEBE9, 0xFFD7CCC8, 0xFFBCAAA4, 0xFFA1887F, 0xFF8D6E63,
                                      0xFF795548, 0xFF6D4C41, 0xFF5D4037, 0xFF4E342E, 0xFF3E2723};
// The one hue with twelve values: the last two are shades 350 and 850, placed after 900 to match
// the field order and not sorted by lightness.
inline constexpr MaterialSwatch grey{0xFFFAFAFA, 0xFFF5F5F5, 0xFFEEEEEE, 0xFFE0E0E0, 0xFFBDBDBD, 0xFF9E9E9E,
                                     0xFF757575, 0xFF616161, 0xFF424242, 0xFF212121, 0xFFD6D6D6, 0xFF303030};
inline constexpr MaterialSwatch blueGrey{0xFFECEFF1, 0xFFCFD8DC, 0xFFB0BEC5, 0xFF90A4AE, 0xFF78909C,
                                         0xFF607D8B, 0xFF546E7A, 0xFF455A64, 0xFF37474F, 0xFF263238};

// Accents are a separate type with four colours each, and swatchOf() does not search them: their
// A200, such as 0xFFFF5252 here, finds no swatch.
inline constexpr MaterialAccentSwatch redAccent{0xFFFF8A80, 0xFFFF5252, 0xFFFF1744, 0xFFD50000};
inline constexpr MaterialAccentSwatch pinkAccent{0xFFFF80AB, 0xFFFF4081, 0xFFF50057, 0xFFC51162};
inline constexpr MaterialAccentSwatch purpleAccent{0xFFEA80FC, 0xFFE040FB, 0xFFD500F9, 0xFFAA00FF};
inline constexpr MaterialAccentSwatch deepPurpleAccent{0xFFB388FF, 0xFF7C4DFF, 0xFF651FFF, 0xFF6200EA};
inline constexpr MaterialAccentSwatch indigoAccent{0xFF8C9EFF, 0xFF536DFE, 0xFF3D5AFE, 0xFF304FFE};
inline constexpr MaterialAccentSwatch blueAccent{0xFF82B1FF, 0xFF448AFF, 0xFF2979FF, 0xFF2962FF};
inline constexpr MaterialAccentSwatch lightBlueAccent{0xFF80D8FF, 0xFF40C4FF, 0xFF00B0FF, 0xFF0091EA};
inline constexpr MaterialAccentSwatch cyanAccent{0xFF84FFFF, 0xFF18FFFF, 0xFF00E5FF, 0xFF00B8D4};
inline constexpr MaterialAccentSwatch tealAccent{0xFFA7FFEB, 0xFF64FFDA, 0xFF1DE9B6, 0xFF00BFA5};
inline constexpr MaterialAccentSwatch greenAccent{0xFFB9F6CA, 0xFF69F0AE, 0xFF00E676, 0xFF00C853};
inline constexpr MaterialAccentSwatch lightGreenAccent{0xFFCCFF90, 0xFFB2FF59, 0xFF76FF03, 0xFF64DD17};
inline constexpr MaterialAccentSwatch limeAccent{0xFFF4FF81, 0xFFEEFF41, 0xFFC6FF00, 0xFFAEEA00};
inline constexpr MaterialAccentSwatch yellowAccent{0xFFFFFF8D, 0xFFFFFF00, 0xFFFFEA00, 0xFFFFD600};
inline constexpr MaterialAccentSwatch amberAccent{0xFFFFE57F, 0xFFFFD740, 0xFFFFC400, 0xFFFFAB00};
inline constexpr MaterialAccentSwatch orangeAccent{0xFFFFD180, 0xFFFFAB40, 0xFFFF9100, 0xFFFF6D00};
inline constexpr MaterialAccentSwatch deepOrangeAccent{0xFFFF9E80, 0xFFFF6E40, 0xFFFF3D00, 0xFFDD2C00};

// The swatch whose 500 shade is the colour (its alpha ignored): the side colours TeamColors gives
// are such shades, and their darker and lighter shades come from here. Null for a colour that
// is no hue's 500 shade.
constexpr const MaterialSwatch* swatchOf(QRgb primary) {
    // A hue added above must be listed here as well, or its 500 shade will not be found. The order
    // does not affect the result, since no two of these hues share a 500 shade.
    constexpr const MaterialSwatch* kSwatches[] = {
        &red,        &pink, &purple, &deepPurple, &indigo, &blue,       &lightBlue, &cyan, &teal,     &green,
        &lightGreen, &lime, &yellow, &amber,      &orange, &deepOrange, &brown,     &grey, &blueGrey,
    };
    for (const MaterialSwatch* swatch : kSwatches) {
        // The mask keeps the low 24 bits, red, green and blue, on both sides: 0x80F44336 and
        // 0x00F44336 both find red. The match is otherwise exact, so a colour one step off in one
        // channel finds nothing.
        if ((swatch->s500 & 0xFFFFFFu) == (primary & 0xFFFFFFu)) {
            // Points at one of the constants above, which live as long as the program, so a caller
            // may keep the pointer and must not delete it.
            return swatch;
        }
    }
    // Reached for another shade of a hue too, such as red's 700, and for white and black, so
    // callers must test the result before using it.
    return nullptr;
}

// Plain colours without shades. Alpha is written out because a QRgb of 0x000000 would be fully
// transparent, not black.
inline constexpr QRgb white = 0xFFFFFFFF;
inline constexpr QRgb black = 0xFF000000;

} // namespace MaterialColors

} // namespace zd
