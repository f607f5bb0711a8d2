// The four characters, each a half-length figure standing on the bottom edge of a 600 x 1000
// picture with its head in the upper third, lit from the upper left. One figure per character;
// its expressions change only brows, eyes, mouth and the right hand (the viewer's right), so a
// change of expression reads as the same person.

#include "story_art.h"

#include "../art_gen/dice.h"

#include <cmath>
#include <functional>

namespace zd::story_art {

namespace {

using zd::art::Dice;

enum class Hand { rest, raised, chin, fist, point, open };

// What an expression changes.
struct Face {
    const char* name;
    double browInner;  // raise of the brows' inner ends (negative: drawn together in anger)
    double browLift;   // raise of the whole brow
    double eyeOpen;    // 1 is at rest
    bool eyesSmile;    // closed in a smile
    double smile;      // -1 frown .. 1 broad smile
    double mouthOpen;  // 0 closed .. 1 wide
    double smirk;      // lifts the mouth's right corner only
    double lookX;      // the irises' sideways glance
    bool blush;
    Hand hand;
    bool casting = false;
};

struct Look {
    Rgb skin, skinShade, hair, hairLight, iris, garment, garmentDeep, garmentLight, trim, lips;
};

constexpr double kHeadX = 300;
constexpr double kHeadY = 290;

void torso(Svg& svg, const Look& look, double flare) {
    // The body from the shoulders down past the bottom edge, lighter on the lit side.
    Path body;
    body.m(300, 430).c(220, 430, 120, 450, 100, 520).c(80, 600, 90 - flare * 0.3, 800, 70 - flare, 1010)
        .l(530 + flare, 1010).c(510 + flare * 0.3, 800, 520, 600, 500, 520).c(480, 450, 380, 430, 300, 430).z();
    svg.path(body, svg.linear(80, 0, 520, 0, {{0, look.garmentLight}, {0.45, look.garment}, {1, look.garmentDeep}}));
    // A soft fold of shadow down the unlit side.
    svg.path(Path().m(380, 470).c(430, 600, 440, 800, 470, 1010).l(530 + flare, 1010).c(510, 800, 520, 600, 500, 520).z(),
             look.garmentDeep, 0.5);
}

void neck(Svg& svg, const Look& look) {
    svg.path(Path().m(268, 360).l(266, 450).q(300, 470, 334, 450).l(332, 360).z(),
             svg.linear(268, 0, 332, 0, {{0, look.skin}, {1, look.skinShade}}));
    svg.path(Path().m(268, 380).q(300, 420, 332, 380).l(332, 400).q(300, 440, 268, 400).z(), look.skinShade, 0.6);
}

void head(Svg& svg, const Look& look) {
    Path faceShape;
    faceShape.m(212, 270).c(212, 190, 250, 170, 300, 170).c(350, 170, 388, 190, 388, 270)
        .c(388, 340, 350, 392, 300, 396).c(250, 392, 212, 340, 212, 270).z();
    svg.path(faceShape, svg.radial(268, 250, 170, {{0, look.skin}, {0.7, look.skin}, {1, look.skinShade}}));
    // The unlit side of the jaw, and light along the lit cheek.
    svg.path(Path().m(388, 260).c(388, 340, 350, 392, 300, 396).c(336, 380, 366, 340, 370, 262).z(), look.skinShade, 0.55);
    svg.stroke(Path().m(216, 240).c(214, 300, 230, 350, 262, 380), rgb(0xFFFFFF), 4, 0.25);
    // Ears.
    svg.ellipse(212, 292, 12, 22, look.skin);
    svg.ellipse(388, 292, 12, 22, look.skinShade);
}

void face(Svg& svg, const Look& look, const Face& f) {
    Rgb dark = rgb(0x2A1A1A);
    // Eyes.
    for (int side = 0; side < 2; ++side) {
        double ex = side == 0 ? 262 : 338;
        double ey = 296;
        if (f.eyesSmile) {
            svg.stroke(Path().m(ex - 17, ey + 3).q(ex, ey - 14, ex + 17, ey + 3), dark, 5);
            continue;
        }
        double ry = 12 * f.eyeOpen;
        svg.ellipse(ex, ey, 17, ry, rgb(0xFBF7F2));
        Rgb iris = look.iris;
        double ix = ex + f.lookX * 6;
        double ir = std::min(10.0, ry);
        svg.circle(ix, ey, ir, svg.radial(ix - 2, ey - 3, ir, {{0, mix(iris, rgb(0xFFFFFF), 0.35)}, {1, scale(iris, 0.6)}}));
        svg.circle(ix, ey, ir * 0.45, rgb(0x120A0A));
        svg.circle(ix - 3, ey - 4, 2.6, rgb(0xFFFFFF), 0.95);
        // The upper lid, a dark line that carries the lashes, a crease above it and a soft lower lid.
        svg.stroke(Path().m(ex - 19, ey + 1).q(ex, ey - ry - 6, ex + 19, ey - 1), dark, 4.5);
        svg.stroke(Path().m(ex - 14, ey - ry - 6).q(ex, ey - ry - 12, ex + 14, ey - ry - 6), look.skinShade, 2.5, 0.8);
        svg.stroke(Path().m(ex - 12, ey + ry + 2).q(ex, ey + ry + 5, ex + 12, ey + ry + 2), look.skinShade, 2.5, 0.7);
    }
    // Brows.
    for (int side = 0; side < 2; ++side) {
        double sign = side == 0 ? -1 : 1;
        double inner = 300 + sign * 16;
        double outer = 300 + sign * 58;
        double base = 266 - f.browLift * 8;
        double innerY = base - f.browInner * 10;
        double outerY = base + 4 + f.browInner * 3;
        svg.stroke(Path().m(inner, innerY).q((inner + outer) / 2, std::min(innerY, outerY) - 7, outer, outerY), look.hair, 7);
    }
    // Nose, a soft shadow on the unlit side.
    svg.stroke(Path().m(304, 312).q(312, 336, 298, 342), look.skinShade, 4, 0.9);
    // Mouth.
    double my = 364;
    double halfW = 26 + 6 * f.smile;
    double leftY = my - f.smile * 8;
    double rightY = my - f.smile * 8 - f.smirk * 12;
    double midY = my + f.smile * 6;
    if (f.mouthOpen > 0.05) {
        double drop = 6 + 22 * f.mouthOpen;
        Path m;
        m.m(300 - halfW, leftY).q(300, midY - 4, 300 + halfW, rightY).q(300, midY + drop + (f.smile > 0 ? 6 : -4), 300 - halfW, leftY).z();
        svg.path(m, rgb(0x5A1A22));
        if (f.smile > 0.3) {
            svg.path(Path().m(300 - halfW + 5, leftY + 1).q(300, midY - 2, 300 + halfW - 5, rightY + 1).l(300 + halfW - 8, rightY + 6)
                         .q(300, midY + 4, 300 - halfW + 8, leftY + 6).z(),
                     rgb(0xFFFFFF), 0.9);
        }
    } else {
        svg.stroke(Path().m(300 - halfW, leftY).q(300, midY, 300 + halfW, rightY), look.lips, 5);
    }
    if (f.blush) {
        svg.glow(246, 336, 30, rgb(0xFF6F91), 0.45);
        svg.glow(354, 336, 30, rgb(0xFF6F91), 0.45);
    }
}

// The expressive arm, from the right shoulder to the hand of the pose; the hand's centre is
// returned for whatever it holds.
void rightArm(Svg& svg, const Look& look, Hand hand, double& hx, double& hy) {
    double sx = 470, sy = 500;
    double ex = 500, ey = 720;
    switch (hand) {
    case Hand::rest: hx = 400; hy = 760; break;
    case Hand::raised: hx = 500; hy = 520; ex = 540; ey = 680; break;
    case Hand::chin: hx = 340; hy = 410; ex = 470; ey = 650; break;
    case Hand::fist: hx = 410; hy = 640; break;
    case Hand::point: hx = 560; hy = 560; ex = 540; ey = 690; break;
    case Hand::open: hx = 470; hy = 600; ex = 540; ey = 720; break;
    }
    Path sleeve;
    sleeve.m(sx, sy).q(ex + 10, ey - 60, ex, ey).q((ex + hx) / 2 + 20, (ey + hy) / 2 + 20, hx, hy);
    svg.stroke(sleeve, look.garmentDeep, 78);
    svg.stroke(sleeve, look.garment, 58, 0.8);
    svg.stroke(Path().m(sx - 6, sy + 6).q(ex - 10, ey - 60, ex - 18, ey - 4), look.garmentLight, 14, 0.5);
    {
        const double cx = (ex + hx) / 2 + 20, cy = (ey + hy) / 2 + 20;
        auto at = [&](double t, double& x, double& y) {
            x = (1 - t) * (1 - t) * ex + 2 * (1 - t) * t * cx + t * t * hx;
            y = (1 - t) * (1 - t) * ey + 2 * (1 - t) * t * cy + t * t * hy;
        };
        double x0, y0, x1, y1;
        at(0.72, x0, y0);
        at(0.84, x1, y1);
        svg.stroke(Path().m(x0, y0).l(x1, y1), look.trim, 66, 0.95);
    }
    // The hand.
    std::string skin = svg.radial(hx - 8, hy - 10, 40, {{0, look.skin}, {1, look.skinShade}});
    switch (hand) {
    case Hand::fist:
        svg.ellipse(hx, hy, 34, 30, skin);
        for (int k = 0; k < 4; ++k) {
            svg.stroke(Path().m(hx - 22 + k * 14, hy - 18).l(hx - 22 + k * 14, hy - 4), look.skinShade, 3, 0.8);
        }
        break;
    case Hand::raised:
    case Hand::open:
        svg.ellipse(hx, hy, 30, 34, skin);
        for (int k = 0; k < 4; ++k) {
            double fx = hx - 21 + k * 14;
            svg.stroke(Path().m(fx, hy - 20).l(fx + (k - 1.5) * 4, hy - 58 + std::abs(k - 1.5) * 6), look.skin, 12);
        }
        svg.stroke(Path().m(hx - 26, hy + 4).l(hx - 52, hy - 18), look.skin, 13);
        break;
    case Hand::point:
        svg.ellipse(hx, hy, 32, 28, skin);
        svg.stroke(Path().m(hx + 20, hy - 8).l(hx + 62, hy - 24), look.skin, 13);
        break;
    case Hand::chin:
        svg.ellipse(hx, hy, 30, 26, skin);
        svg.stroke(Path().m(hx - 18, hy - 10).l(hx - 30, hy - 40), look.skin, 12);
        break;
    case Hand::rest:
        svg.ellipse(hx, hy, 30, 32, skin);
        break;
    }
}

// The left arm, which holds the character's own object the same way in every expression; its
// hand lies at (200, 700).
void leftArm(Svg& svg, const Look& look) {
    Path sleeve;
    sleeve.m(130, 500).q(90, 640, 120, 780).q(160, 740, 200, 700);
    svg.stroke(sleeve, look.garmentDeep, 80);
    svg.stroke(sleeve, look.garmentLight, 60, 0.85);
    svg.stroke(Path().m(158, 742).l(176, 722), look.trim, 68, 0.95);
}

void leftHand(Svg& svg, const Look& look) {
    svg.ellipse(200, 700, 32, 30, svg.radial(190, 690, 40, {{0, look.skin}, {1, look.skinShade}}));
    for (int k = 0; k < 3; ++k) {
        svg.stroke(Path().m(178 + k * 16, 712).q(182 + k * 16, 724, 190 + k * 16, 722), look.skinShade, 3, 0.8);
    }
}

// ---- Eris: pink, a golden apple, tangled ribbons, dark wine curls ----

void eris(Svg& svg, const Face& f) {
    Look look{rgb(0xF8D5C2), rgb(0xD9A58E), rgb(0x5A1530), rgb(0x8E2A50), rgb(0xC2185B), rgb(0xE91E63),
              rgb(0x880E4F), rgb(0xF48FB1), rgb(0xFFD54F), rgb(0xB0405A)};
    Dice dice(0xE815);
    // Curls behind the head and down to the shoulders.
    for (int i = 0; i < 26; ++i) {
        double a = 3.14159 * (0.95 + 1.1 * i / 25.0);
        double r = dice.between(100, 130);
        double cx = kHeadX + r * std::cos(a) * 1.05;
        double cy = kHeadY + 10 + r * std::sin(a) * 1.1;
        svg.circle(cx, cy, dice.between(38, 52), mix(look.hair, look.hairLight, cx < 300 ? 0.4 : 0.0));
    }
    for (int i = 0; i < 10; ++i) {
        double side = i % 2 == 0 ? -1 : 1;
        svg.circle(300 + side * dice.between(95, 130), 330 + i * 18, dice.between(30, 42), look.hair);
    }
    torso(svg, look, 0);
    // A sweetheart neckline.
    neck(svg, look);
    svg.path(Path().m(220, 470).q(260, 520, 300, 480).q(340, 520, 380, 470).l(380, 440).q(300, 470, 220, 440).z(), look.skin);
    svg.stroke(Path().m(210, 472).q(260, 530, 300, 486).q(340, 530, 390, 472), look.trim, 6);
    head(svg, look);
    // Front curls framing the face.
    for (int i = 0; i < 7; ++i) {
        double x = 222 + i * 26;
        svg.circle(x, 194 + std::abs(i - 3) * 6, 30, mix(look.hair, look.hairLight, i < 3 ? 0.5 : 0.15));
    }
    face(svg, look, f);
    leftArm(svg, look);
    // The golden apple, the light catching its upper left.
    svg.glow(210, 650, 90, rgb(0xFFE082), 0.45);
    svg.circle(210, 650, 44, svg.radial(196, 634, 56, {{0, rgb(0xFFF8E1)}, {0.35, rgb(0xFFD54F)}, {1, rgb(0xB8860B)}}));
    svg.stroke(Path().m(212, 610).q(216, 596, 224, 590), rgb(0x5D4037), 5);
    svg.path(Path().m(222, 598).q(246, 584, 256, 600).q(236, 606, 222, 598).z(), rgb(0x7CB342));
    leftHand(svg, look);
    double hx, hy;
    rightArm(svg, look, f.hand, hx, hy);
    // Ribbons tangled round her: a pink and a gold one, looping over the shoulders and arms.
    svg.stroke(Path().m(80, 520).c(200, 420, 400, 640, 520, 520).c(600, 440, 520, 760, 380, 700).c(260, 650, 200, 900, 300, 960),
               rgb(0xF06292), 12, 0.9);
    svg.stroke(Path().m(520, 480).c(420, 420, 200, 620, 110, 560).c(40, 520, 90, 760, 220, 820).c(320, 860, 420, 800, 470, 990),
               look.trim, 8, 0.9);
    svg.stroke(Path().m(80, 520).c(200, 420, 400, 640, 520, 520), rgb(0xFFFFFF), 3, 0.35);
    // A ribbon bow in her hair.
    svg.path(Path().m(360, 190).q(400, 150, 420, 190).q(400, 210, 360, 190).z(), rgb(0xF06292));
    svg.path(Path().m(360, 190).q(330, 150, 318, 184).q(336, 204, 360, 190).z(), rgb(0xEC407A));
}

// ---- The Empress: purple robes, a crown of stars, wheat-gold trim ----

void wheatEar(Svg& svg, double x, double y, double angle, Rgb gold) {
    for (int k = 0; k < 4; ++k) {
        double dx = std::cos(angle) * k * 9;
        double dy = std::sin(angle) * k * 9;
        svg.ellipse(x + dx - 4, y + dy, 4, 7, gold);
        svg.ellipse(x + dx + 4, y + dy, 4, 7, scale(gold, 0.85));
    }
}

void star(Svg& svg, double cx, double cy, double r, const std::string& fill) {
    Path p;
    for (int i = 0; i < 10; ++i) {
        double a = -3.14159 / 2 + i * 3.14159 / 5;
        double rr = i % 2 == 0 ? r : r * 0.45;
        if (i == 0) {
            p.m(cx + rr * std::cos(a), cy + rr * std::sin(a));
        } else {
            p.l(cx + rr * std::cos(a), cy + rr * std::sin(a));
        }
    }
    p.z();
    svg.path(p, fill);
}

void empress(Svg& svg, const Face& f) {
    Look look{rgb(0xF5DCCB), rgb(0xD2AA96), rgb(0x8D5B2E), rgb(0xC08A4A), rgb(0x6A1B9A), rgb(0x9C27B0),
              rgb(0x4A148C), rgb(0xCE93D8), rgb(0xE0B84A), rgb(0xB06A78)};
    Rgb gold = look.trim;
    // Long hair falling behind the shoulders.
    svg.path(Path().m(300, 158).c(200, 158, 190, 250, 196, 320).c(190, 460, 170, 580, 150, 700).l(450, 700)
                 .c(430, 580, 410, 460, 404, 320).c(410, 250, 400, 158, 300, 158).z(),
             svg.linear(150, 0, 450, 0, {{0, look.hairLight}, {1, look.hair}}));
    // The robe, wide and flaring, with a high collar.
    torso(svg, look, 40);
    svg.path(Path().m(200, 470).q(300, 540, 400, 470).l(420, 430).q(300, 500, 180, 430).z(), look.garmentDeep);
    neck(svg, look);
    // A mantle over the shoulders.
    svg.path(Path().m(120, 500).q(300, 420, 480, 500).q(520, 580, 500, 640).q(300, 560, 100, 640).q(80, 580, 120, 500).z(),
             svg.linear(100, 0, 500, 0, {{0, rgb(0xBA68C8)}, {1, rgb(0x6A1B9A)}}));
    svg.stroke(Path().m(100, 640).q(300, 560, 500, 640), gold, 8);
    // The wheat-gold trim down the front.
    svg.stroke(Path().m(300, 600).l(300, 1010), gold, 10);
    for (int k = 0; k < 6; ++k) {
        wheatEar(svg, 284, 640 + k * 62, 1.2, gold);
        wheatEar(svg, 316, 640 + k * 62, 1.9, gold);
    }
    head(svg, look);
    // Hair parted in the middle, framing the face.
    svg.path(Path().m(300, 160).c(236, 160, 202, 220, 204, 320).q(222, 250, 300, 200).q(378, 250, 396, 320)
                 .c(398, 220, 364, 160, 300, 160).z(),
             svg.linear(204, 0, 396, 0, {{0, look.hairLight}, {1, look.hair}}));
    face(svg, look, f);
    // The crown of stars: a gold band and seven stars above it, glowing softly.
    svg.glowEllipse(300, 140, 190, 80, rgb(0xFFF59D), 0.4);
    svg.path(Path().m(222, 190).q(300, 160, 378, 190).l(374, 174).q(300, 146, 226, 174).z(), gold);
    std::string starFill = svg.radial(300, 120, 120, {{0, rgb(0xFFFDE7)}, {1, rgb(0xFFD54F)}});
    for (int i = 0; i < 7; ++i) {
        double a = 3.14159 * (1.12 + 0.76 * i / 6.0);
        star(svg, 300 + 112 * std::cos(a), 210 + 100 * std::sin(a), i == 3 ? 18 : 13, starFill);
    }
    leftArm(svg, look);
    // A sheaf of wheat in her left hand.
    for (int k = 0; k < 5; ++k) {
        double a = -1.9 + k * 0.16;
        double tx = 200 + 170 * std::cos(a), ty = 700 + 170 * std::sin(a);
        svg.stroke(Path().m(200, 720).l(tx, ty), rgb(0xC9A23A), 4);
        wheatEar(svg, tx, ty, a + 3.14159, gold);
    }
    leftHand(svg, look);
    double hx, hy;
    rightArm(svg, look, f.hand, hx, hy);
}

// ---- The Fool, Zephyr: amber, a patched traveller's coat, a bundle on a staff, a white flower ----

void fool(Svg& svg, const Face& f) {
    Look look{rgb(0xF0C9A0), rgb(0xC99A70), rgb(0x7A4A1E), rgb(0xB37636), rgb(0x5D8A3A), rgb(0xFFB300),
              rgb(0x9A6A10), rgb(0xFFD54F), rgb(0x6D4C2A), rgb(0xA0604A)};
    Dice dice(0xF001);
    // The staff over the left shoulder and the bundle tied at its end.
    svg.stroke(Path().m(230, 760).l(76, 110), rgb(0x6D4C41), 14);
    svg.stroke(Path().m(226, 756).l(74, 114), rgb(0xA1887F), 4, 0.7);
    // A cloth bundle, knotted at the top, hanging from the staff's end.
    Path sack;
    sack.m(78, 150).c(20, 170, 20, 270, 90, 280).c(160, 282, 170, 190, 112, 152).z();
    svg.path(sack, svg.radial(66, 200, 120, {{0, rgb(0xD7A86E)}, {0.6, rgb(0xA0703C)}, {1, rgb(0x6D4424)}}));
    for (int k = 0; k < 4; ++k) {
        svg.stroke(Path().m(40 + k * 26, 180 + k * 8).q(60 + k * 24, 230, 50 + k * 30, 275), rgb(0x8A5A2E), 4, 0.6);
    }
    svg.path(Path().m(78, 150).l(56, 118).l(84, 132).l(100, 108).l(112, 152).z(), rgb(0x8A5A2E));
    svg.circle(94, 148, 12, rgb(0x7A4A22));
    torso(svg, look, 10);
    // Patches sewn on the coat, each with its stitches.
    struct Patch {
        double x, y, w, h, angle;
        unsigned colour;
    };
    for (Patch p : {Patch{150, 760, 70, 60, -8, 0x8D6E63}, Patch{390, 620, 60, 54, 10, 0x5D8A3A}, Patch{330, 880, 70, 50, 4, 0xC0A070},
                    Patch{200, 560, 46, 40, 14, 0x6D4C41}}) {
        svg.begin("rotate(" + num(p.angle) + " " + num(p.x) + " " + num(p.y) + ")");
        svg.rect(p.x - p.w / 2, p.y - p.h / 2, p.w, p.h, rgb(p.colour), 0.9);
        for (int k = 0; k < 6; ++k) {
            double sx = p.x - p.w / 2 + 6 + k * (p.w - 12) / 5;
            svg.rect(sx - 1.5, p.y - p.h / 2 + 2, 3, 7, rgb(0xF5E6C8), 0.8);
            svg.rect(sx - 1.5, p.y + p.h / 2 - 9, 3, 7, rgb(0xF5E6C8), 0.8);
        }
        svg.end();
    }
    // The coat's lapels, open over a shirt.
    svg.path(Path().m(240, 440).l(300, 620).l(360, 440).z(), rgb(0xF3E5C8));
    svg.path(Path().m(230, 440).l(300, 640).l(260, 1010).l(200, 1010).l(250, 640).l(190, 470).z(), look.garmentDeep, 0.6);
    svg.path(Path().m(370, 440).l(300, 640).l(340, 1010).l(400, 1010).l(350, 640).l(410, 470).z(), look.garmentDeep, 0.6);
    neck(svg, look);
    // A green scarf.
    svg.path(Path().m(240, 440).q(300, 480, 360, 440).l(370, 470).q(300, 520, 230, 470).z(), rgb(0x558B2F));
    svg.path(Path().m(330, 480).l(360, 600).l(330, 610).l(312, 490).z(), rgb(0x33691E));
    // The white flower on the lapel.
    for (int k = 0; k < 5; ++k) {
        double a = k * 2 * 3.14159 / 5;
        svg.ellipse(380 + 14 * std::cos(a), 520 + 14 * std::sin(a), 11, 11, rgb(0xFFFFFF));
    }
    svg.circle(380, 520, 8, rgb(0xFFCA28));
    head(svg, look);
    // Messy hair in tufts, lighter where the light falls.
    Path hair;
    hair.m(206, 280);
    for (int i = 0; i <= 12; ++i) {
        double a = 3.14159 * (1.0 + i / 12.0);
        double r = i % 2 == 0 ? 120 : 96;
        r += dice.between(-8, 8);
        hair.l(kHeadX + r * std::cos(a), kHeadY - 30 + r * std::sin(a) * 1.05);
    }
    hair.l(394, 280).q(360, 210, 300, 220).q(240, 210, 206, 280).z();
    svg.path(hair, svg.linear(180, 0, 420, 0, {{0, look.hairLight}, {1, look.hair}}));
    face(svg, look, f);
    leftArm(svg, look);
    leftHand(svg, look);
    double hx, hy;
    rightArm(svg, look, f.hand, hx, hy);
}

// ---- The Magician, Cipher: blue, a wand, a looping halo of light ----

void magician(Svg& svg, const Face& f) {
    Look look{rgb(0xF1D9CC), rgb(0xC7A79A), rgb(0x1A2340), rgb(0x3A4A7A), rgb(0x1E88E5), rgb(0x2196F3),
              rgb(0x0D47A1), rgb(0x90CAF9), rgb(0xE3F2FD), rgb(0x9A6070)};
    Rgb halo = rgb(0xBBDEFB);
    // The halo: a looping figure of eight of light above and behind the head.
    Path loop;
    loop.m(300, 110).c(360, 40, 470, 60, 470, 110).c(470, 160, 360, 180, 300, 110).c(240, 40, 130, 60, 130, 110)
        .c(130, 160, 240, 180, 300, 110).z();
    svg.glowEllipse(300, 110, 260, 110, halo, 0.35);
    svg.stroke(loop, halo, 22, 0.25);
    svg.stroke(loop, rgb(0xE3F2FD), 8, 0.8);
    svg.stroke(loop, rgb(0xFFFFFF), 3);
    // The robe with its tall collar.
    torso(svg, look, 20);
    svg.path(Path().m(170, 500).l(200, 380).q(300, 430, 400, 380).l(430, 500).q(300, 560, 170, 500).z(),
             svg.linear(170, 0, 430, 0, {{0, rgb(0x42A5F5)}, {1, rgb(0x0D3A80)}}));
    neck(svg, look);
    svg.path(Path().m(250, 460).l(300, 560).l(350, 460).q(300, 480, 250, 460).z(), rgb(0x0B2A5A));
    // A silver sash across the robe.
    svg.path(Path().m(120, 560).l(480, 780).l(470, 830).l(100, 610).z(), svg.linear(100, 0, 480, 0, {{0, rgb(0xECEFF1)}, {1, rgb(0x78909C)}}), 0.9);
    // Stars embroidered down the robe.
    std::string starFill = svg.radial(300, 700, 300, {{0, rgb(0xFFFFFF)}, {1, rgb(0xBBDEFB)}});
    for (int k = 0; k < 5; ++k) {
        star(svg, 300 + (k % 2 == 0 ? -20 : 20), 620 + k * 80, 11, starFill);
    }
    head(svg, look);
    // Short dark hair with a sweeping fringe.
    svg.path(Path().m(206, 300).c(190, 180, 260, 150, 320, 160).c(380, 166, 410, 220, 394, 300).q(380, 230, 340, 214)
                 .q(290, 250, 226, 236).q(212, 260, 206, 300).z(),
             svg.linear(190, 0, 410, 0, {{0, look.hairLight}, {1, look.hair}}));
    face(svg, look, f);
    leftArm(svg, look);
    // The wand rising from the left hand, its tip alight; casting sends light streaming from it.
    double tipX = 150, tipY = 470;
    if (f.casting) {
        for (int k = 0; k < 7; ++k) {
            double a = -2.6 + k * 0.34;
            double len = 220 + (k % 2) * 60;
            svg.path(Path().m(tipX, tipY).l(tipX + len * std::cos(a - 0.05), tipY + len * std::sin(a - 0.05))
                         .l(tipX + len * std::cos(a + 0.05), tipY + len * std::sin(a + 0.05)).z(),
                     svg.linear(tipX, tipY, tipX + len * std::cos(a), tipY + len * std::sin(a), {{0, rgb(0xFFFFFF), 0.9}, {1, halo, 0}}));
        }
        svg.glow(tipX, tipY, 150, rgb(0xE3F2FD), 0.6);
    }
    svg.stroke(Path().m(210, 720).l(tipX, tipY), rgb(0x1B1B2F), 12);
    svg.stroke(Path().m(206, 716).l(tipX - 2, tipY + 4), rgb(0x5C6BC0), 3, 0.8);
    svg.glow(tipX, tipY, 50, halo, f.casting ? 0.9 : 0.55);
    svg.circle(tipX, tipY, 9, rgb(0xFFFFFF));
    leftHand(svg, look);
    double hx, hy;
    rightArm(svg, look, f.hand, hx, hy);
    if (f.casting) {
        svg.glow(hx, hy - 30, 90, halo, 0.45);
    }
}

struct Character {
    const char* id;
    void (*paint)(Svg&, const Face&);
    std::vector<Face> faces;
};

} // namespace

std::vector<Picture> characters() {
    //                   name       browIn lift  open smile  smile open  smirk look  blush hand
    const std::vector<Character> cast = {
        {"eris", eris,
         {{"neutral", 0, 0, 1, false, 0.1, 0, 0, 0, false, Hand::rest},
          {"happy", 0.2, 0.4, 1, true, 1, 0.6, 0, 0, true, Hand::raised},
          {"angry", -1.2, -0.6, 0.8, false, -0.8, 0.3, 0, 0, false, Hand::fist},
          {"sad", 1.2, 0, 0.75, false, -0.7, 0, 0, -0.4, false, Hand::chin},
          {"surprised", 0.4, 1.4, 1.35, false, 0, 0.9, 0, 0, false, Hand::open},
          {"smirk", -0.4, 0.1, 0.8, false, 0.3, 0, 0.8, 0.6, false, Hand::point}}},
        {"empress", empress,
         {{"neutral", 0, 0, 1, false, 0.15, 0, 0, 0, false, Hand::rest},
          {"serene", 0.2, 0.2, 0.5, false, 0.5, 0, 0, 0, true, Hand::open},
          {"concerned", 1.1, 0.2, 1, false, -0.5, 0.1, 0, -0.3, false, Hand::chin},
          {"wise", 0.1, 0.1, 0.7, false, 0.35, 0, 0.2, 0.3, false, Hand::raised},
          {"stern", -1, -0.4, 0.8, false, -0.4, 0, 0, 0, false, Hand::fist}}},
        {"fool", fool,
         {{"neutral", 0, 0, 1, false, 0.3, 0, 0, 0, false, Hand::rest},
          {"curious", 0.3, 0.8, 1.2, false, 0.2, 0.2, 0, 0.7, false, Hand::point},
          {"confused", 0.9, 0.3, 0.9, false, -0.3, 0.15, -0.5, -0.5, false, Hand::chin},
          {"excited", 0.3, 1, 1.2, false, 1, 0.9, 0, 0, true, Hand::fist},
          {"thoughtful", 0.4, -0.1, 0.7, false, 0, 0, 0.3, 0.8, false, Hand::chin}}},
        {"magician", magician,
         {{"neutral", 0, 0, 1, false, 0.1, 0, 0, 0, false, Hand::rest},
          {"confident", -0.2, 0.2, 0.9, false, 0.6, 0, 0.5, 0, false, Hand::point},
          {"mysterious", -0.3, -0.2, 0.55, false, 0.2, 0, 0.6, 0.8, false, Hand::chin},
          {"casting", -0.5, 0.3, 1.1, false, 0, 0.4, 0, -0.8, false, Hand::raised, true}}},
    };
    std::vector<Picture> out;
    for (const Character& character : cast) {
        for (const Face& f : character.faces) {
            Svg svg(600, 1000);
            character.paint(svg, f);
            out.push_back({std::string("story/characters/") + character.id + "/" + f.name + ".svg", svg.str()});
        }
    }
    return out;
}

} // namespace zd::story_art
