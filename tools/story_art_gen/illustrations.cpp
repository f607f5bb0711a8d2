// The story's full-frame illustrations, 1600 x 900: the academy seen from a skiff that approaches
// it across the stars, the medallion of the number 0 held out in an open hand, and the Empress in
// her amber throne room pointing through the great window at a road of lights in the dark.

#include "story_art.h"

#include "../art_gen/dice.h"

#include <cmath>

namespace zd::story_art {

namespace {

using zd::art::Dice;

constexpr double kW = 1600;
constexpr double kH = 900;

void academyArrival(Svg& svg) {
    Dice dice(0xA221);
    svg.rect(0, 0, kW, kH, svg.linear(0, 0, 0, kH, {{0, rgb(0x050722)}, {0.5, rgb(0x1A237E)}, {1, rgb(0x0A0C2E)}}));
    svg.glowEllipse(800, 380, 1100, 300, rgb(0x5C6BC0), 0.35);
    svg.glowEllipse(1100, 250, 500, 140, rgb(0x9575CD), 0.25);
    for (int i = 0; i < 300; ++i) {
        double x = dice.between(0, kW), y = dice.between(0, kH);
        double r = dice.next() < 0.75 ? 1.2 : (dice.next() < 0.8 ? 2.0 : 3.0);
        svg.circle(x, y, r, mix(rgb(0xFFFFFF), rgb(0x9FA8DA), dice.next() * 0.5), dice.between(0.35, 1));
    }
    // The academy on its platform in the distance, its windows warm; the light of the picture.
    double cx = 860, base = 380;
    svg.glow(cx, base - 60, 360, rgb(0xFFD180), 0.3);
    Rgb stone = rgb(0xCFCBE6), shade = rgb(0x4A4E8A);
    svg.path(Path().m(cx - 330, base).q(cx, base - 24, cx + 330, base).l(cx + 240, base + 60).l(cx + 90, base + 110).l(cx, base + 210)
                 .l(cx - 110, base + 100).l(cx - 250, base + 60).z(),
             svg.linear(0, base, 0, base + 210, {{0, rgb(0x3A3F78)}, {1, rgb(0x0A0C2A)}}));
    struct Tower {
        double x, w, h;
    };
    for (Tower t : {Tower{cx - 200, 46, 150}, Tower{cx - 90, 60, 230}, Tower{cx + 40, 54, 200}, Tower{cx + 170, 44, 130},
                    Tower{cx - 20, 36, 300}}) {
        svg.rect(t.x - t.w / 2, base - t.h, t.w, t.h, svg.linear(t.x - t.w / 2, 0, t.x + t.w / 2, 0, {{0, stone}, {1, shade}}));
        svg.path(Path().m(t.x - t.w / 2 - 6, base - t.h).l(t.x, base - t.h - t.w * 1.4).l(t.x + t.w / 2 + 6, base - t.h).z(),
                 mix(stone, shade, 0.5));
        for (int k = 0; k < 3; ++k) {
            svg.rect(t.x - 4, base - t.h + 24 + k * t.h * 0.28, 8, 14, rgb(0xFFD180));
        }
    }
    svg.rect(cx - 260, base - 70, 520, 70, svg.linear(cx - 260, 0, cx + 260, 0, {{0, stone}, {1, shade}}));
    svg.path(Path().m(cx - 30, base).l(cx - 30, base - 40).q(cx, base - 66, cx + 30, base - 40).l(cx + 30, base).z(), rgb(0xFFE0A0));
    svg.glow(cx, base - 30, 90, rgb(0xFFD180), 0.5);
    // A path of light on the dark between the skiff and the academy.
    svg.path(Path().m(cx - 20, base + 40).l(cx + 20, base + 40).l(1100, kH).l(500, kH).z(),
             svg.linear(0, base + 40, 0, kH, {{0, rgb(0xFFE0B2), 0.35}, {1, rgb(0xFFE0B2), 0}}));
    // The skiff's bow in the foreground, lit by its lantern.
    Rgb hull = rgb(0x3E2A22);
    svg.path(Path().m(-40, 760).q(500, 700, 820, 640).q(700, 760, 520, 900).l(-40, 900).z(),
             svg.linear(0, 640, 0, kH, {{0, rgb(0x6D4C41)}, {0.4, hull}, {1, rgb(0x140C0A)}}));
    svg.stroke(Path().m(-40, 760).q(500, 700, 820, 640), rgb(0xD7B58A), 6, 0.8);
    for (int k = 0; k < 5; ++k) {
        svg.stroke(Path().m(-40, 800 + k * 24).q(420, 750 + k * 30, 700 + -k * 50, 700 + k * 40), rgb(0x2A1A14), 3, 0.6);
    }
    // The prow post and its lantern.
    svg.stroke(Path().m(760, 660).q(800, 600, 790, 540), rgb(0x5D4037), 14);
    svg.glow(790, 530, 160, rgb(0xFFCA28), 0.5);
    svg.rect(772, 510, 36, 44, rgb(0xFFE082));
    svg.rect(768, 500, 44, 12, rgb(0x3E2723));
    svg.rect(768, 552, 44, 10, rgb(0x3E2723));
    // A sail's edge on the left.
    svg.path(Path().m(160, 740).l(300, 0).l(420, 0).q(360, 400, 200, 740).z(), svg.linear(160, 0, 420, 0, {{0, rgb(0xE8E0D0)}, {1, rgb(0x8A8070)}}), 0.9);
    svg.stroke(Path().m(160, 760).l(300, -10), rgb(0x4E342E), 12);
}

void numberZero(Svg& svg) {
    Dice dice(0x0000);
    svg.rect(0, 0, kW, kH, svg.radial(800, 380, 900, {{0, rgb(0x2A1F5A)}, {0.5, rgb(0x120E2E)}, {1, rgb(0x05040F)}}));
    // Rays of light from the medallion.
    double mx = 800, my = 400;
    for (int k = 0; k < 16; ++k) {
        double a = k * 3.14159 / 8 + 0.1;
        double len = 700;
        svg.path(Path().m(mx, my).l(mx + len * std::cos(a - 0.06), my + len * std::sin(a - 0.06)).l(mx + len * std::cos(a + 0.06), my + len * std::sin(a + 0.06)).z(),
                 svg.radial(mx, my, len, {{0, rgb(0xFFE082), 0.35}, {1, rgb(0xFFE082), 0}}));
    }
    for (int i = 0; i < 80; ++i) {
        svg.circle(dice.between(0, kW), dice.between(0, kH), dice.between(1, 2.5), rgb(0xFFF8E1), dice.between(0.2, 0.7));
    }
    svg.glow(mx, my, 330, rgb(0xFFD54F), 0.45);
    // The open hand held out from below, palm up, lit from above: the forearm, the palm, the
    // fingers reaching to the right and the thumb rising on the left.
    Rgb skin = rgb(0xE8C0A0), shade = rgb(0x9A6A50), light = rgb(0xF8DCC4);
    svg.path(Path().m(600, kH).q(620, 780, 660, 690).l(930, 690).q(920, 800, 900, kH).z(),
             svg.linear(600, 0, 930, 0, {{0, skin}, {0.6, shade}, {1, scale(shade, 0.7)}}));
    for (int k = 0; k < 4; ++k) {
        double fy = 600 + k * 22;
        double reach = 1150 - k * 18;
        Path finger;
        finger.m(980, fy - 12).q(reach - 40, fy - 26, reach, fy - 40).q(reach + 22, fy - 30, reach + 4, fy - 14)
            .q(reach - 40, fy + 14, 980, fy + 14).z();
        svg.path(finger, svg.linear(0, fy - 40, 0, fy + 14, {{0, light}, {1, shade}}));
    }
    Path palm;
    palm.m(600, 660).q(620, 610, 760, 604).q(940, 596, 1010, 606).q(1030, 650, 990, 690).q(800, 720, 640, 700).z();
    svg.path(palm, svg.linear(0, 600, 0, 710, {{0, light}, {0.5, skin}, {1, shade}}));
    svg.path(Path().m(640, 680).q(620, 600, 580, 540).q(570, 520, 590, 514).q(620, 520, 650, 580).q(680, 640, 700, 670).z(),
             svg.linear(570, 0, 700, 0, {{0, light}, {1, skin}}));
    svg.stroke(Path().m(690, 660).q(820, 640, 960, 650), shade, 4, 0.5);
    // The medallion: a gold disc with a raised rim, bearing the numeral 0.
    svg.ellipse(mx + 10, 612, 170, 18, rgb(0x5A3020), 0.5);
    svg.circle(mx, my, 190, svg.radial(mx - 60, my - 70, 260, {{0, rgb(0xFFF3C4)}, {0.45, rgb(0xFFC94A)}, {1, rgb(0x8A5A10)}}));
    svg.circle(mx, my, 158, svg.radial(mx + 40, my + 50, 220, {{0, rgb(0xE0A830)}, {1, rgb(0x6A4008)}}));
    svg.circle(mx, my, 150, svg.radial(mx - 40, my - 50, 220, {{0, rgb(0xFFE9A8)}, {0.6, rgb(0xE8B040)}, {1, rgb(0x9A6A18)}}));
    for (int k = 0; k < 24; ++k) {
        double a = k * 3.14159 / 12;
        svg.circle(mx + 172 * std::cos(a), my + 172 * std::sin(a), 5, rgb(0xFFF3C4), 0.8);
    }
    // The numeral: an upright oval ring, its bevel lit on the upper left.
    Path ring;
    ring.m(mx, my - 100).c(mx + 62, my - 100, mx + 78, my - 40, mx + 78, my).c(mx + 78, my + 40, mx + 62, my + 100, mx, my + 100)
        .c(mx - 62, my + 100, mx - 78, my + 40, mx - 78, my).c(mx - 78, my - 40, mx - 62, my - 100, mx, my - 100).z()
        .m(mx, my - 66).c(mx - 30, my - 66, mx - 40, my - 30, mx - 40, my).c(mx - 40, my + 30, mx - 30, my + 66, mx, my + 66)
        .c(mx + 30, my + 66, mx + 40, my + 30, mx + 40, my).c(mx + 40, my - 30, mx + 30, my - 66, mx, my - 66).z();
    svg.begin("translate(5 6)");
    svg.path(ring, rgb(0x5A3A08), 0.6);
    svg.end();
    svg.path(ring, svg.linear(mx - 78, my - 100, mx + 78, my + 100, {{0, rgb(0xFFFBE8)}, {0.5, rgb(0xF6C450)}, {1, rgb(0xA0700E)}}));
    svg.glow(mx - 70, my - 80, 50, rgb(0xFFFFFF), 0.6);
}


void empressSummons(Svg& svg) {
    Dice dice(0x3E3E);
    // The throne room's warm walls, darker towards the floor.
    svg.rect(0, 0, kW, kH, svg.linear(0, 0, 0, kH, {{0, rgb(0xFF8F00)}, {0.45, rgb(0xB34700)}, {1, rgb(0x1A0A00)}}));
    svg.glowEllipse(800, 200, 900, 260, rgb(0xFFD180), 0.3);
    // The great arched window, and the night beyond it.
    const double wx = 1010, wy = 110, ww = 440, wh = 640;
    Path arch;
    arch.m(wx - ww / 2, wy + wh).l(wx - ww / 2, wy + ww / 2).q(wx - ww / 2, wy, wx, wy).q(wx + ww / 2, wy, wx + ww / 2, wy + ww / 2)
        .l(wx + ww / 2, wy + wh).z();
    svg.path(arch, svg.linear(0, wy, 0, wy + wh, {{0, rgb(0x05071E)}, {0.7, rgb(0x1A237E)}, {1, rgb(0x283593)}}));
    for (int i = 0; i < 90; ++i) {
        double x = dice.between(wx - ww / 2 + 12, wx + ww / 2 - 12), y = dice.between(wy + 60, wy + wh * 0.62);
        svg.circle(x, y, dice.next() < 0.8 ? 1.4 : 2.6, rgb(0xE8EAF6), dice.between(0.4, 1));
    }
    // The platform's edge at the foot of the window, and the road of lights leaving it: small
    // lanterns along a winding line, smaller and dimmer as they go, ending in a faint glow.
    svg.path(Path().m(wx - ww / 2, wy + wh - 70).q(wx, wy + wh - 110, wx + ww / 2, wy + wh - 80).l(wx + ww / 2, wy + wh)
                 .l(wx - ww / 2, wy + wh).z(),
             svg.linear(0, wy + wh - 110, 0, wy + wh, {{0, rgb(0x5D5A7A)}, {1, rgb(0x1C1A2E)}}));
    for (int k = 0; k < 22; ++k) {
        double t = k / 21.0;
        double x = wx - 60 + 150 * std::sin(t * 5.2) * (1 - t) + 40 * t;
        double y = wy + wh - 100 - t * 330;
        double r = 9 * (1 - t) + 2;
        svg.glow(x, y, r * 3.2, rgb(0xFFD54F), 0.35 * (1 - t) + 0.1);
        svg.circle(x, y, r, rgb(0xFFF3C4), 0.95 - 0.5 * t);
    }
    svg.glow(wx + 40, wy + wh - 440, 60, rgb(0xB388FF), 0.5);
    // The window's stone frame and its mullion.
    svg.stroke(arch, rgb(0x4E2600), 26);
    svg.stroke(arch, rgb(0xFFCC80), 6, 0.7);
    svg.stroke(Path().m(wx, wy + 8).l(wx, wy + wh), rgb(0x4E2600), 12);
    svg.stroke(Path().m(wx - ww / 2, wy + wh * 0.45).l(wx + ww / 2, wy + wh * 0.45), rgb(0x4E2600), 10);
    // Two pillars at the edges of the room.
    for (double px : {90.0, 1510.0}) {
        svg.rect(px - 55, 0, 110, kH, svg.linear(px - 55, 0, px + 55, 0, {{0, rgb(0x6D3200)}, {0.5, rgb(0xFFB74D)}, {1, rgb(0x4E2100)}}));
        svg.rect(px - 70, 0, 140, 40, rgb(0x3E1C00));
    }
    // The floor, with the light of the window laid across it.
    svg.rect(0, 760, kW, 140, svg.linear(0, 760, 0, kH, {{0, rgb(0x3E1C00)}, {1, rgb(0x120600)}}));
    svg.path(Path().m(wx - ww / 2, 760).l(wx + ww / 2, 760).l(wx + ww / 2 + 120, kH).l(wx - ww / 2 - 160, kH).z(),
             svg.linear(0, 760, 0, kH, {{0, rgb(0x7986CB), 0.35}, {1, rgb(0x7986CB), 0}}));
    // The Empress from behind, a tall figure in a long cloak with a three-pointed crown, her arm
    // raised towards the window with the sceptre.
    Rgb cloak = rgb(0x2A0A3A), edge = rgb(0x7B1FA2), gold = rgb(0xFFD54F);
    const double ex = 520;
    svg.path(Path().m(ex - 40, 330).q(ex - 150, 520, ex - 200, kH).l(ex + 190, kH).q(ex + 130, 520, ex + 40, 330).z(),
             svg.linear(ex - 200, 0, ex + 190, 0, {{0, scale(cloak, 0.7)}, {0.55, cloak}, {1, edge}}));
    svg.stroke(Path().m(ex + 40, 330).q(ex + 130, 520, ex + 190, kH), edge, 6, 0.8);
    svg.circle(ex, 290, 52, rgb(0x1A0626));
    svg.path(Path().m(ex - 44, 260).l(ex - 40, 206).l(ex - 18, 240).l(ex, 190).l(ex + 18, 240).l(ex + 40, 206).l(ex + 44, 260).z(), gold);
    svg.circle(ex, 196, 7, rgb(0xFFF8E1));
    svg.path(Path().m(ex + 30, 360).q(ex + 150, 300, ex + 250, 230).l(ex + 262, 250).q(ex + 160, 330, ex + 44, 400).z(), cloak);
    svg.stroke(Path().m(ex + 240, 246).l(ex + 380, 150), gold, 8);
    svg.glow(ex + 386, 144, 46, rgb(0xFFE082), 0.7);
    svg.circle(ex + 386, 144, 12, rgb(0xFFF8E1));
}

} // namespace

std::vector<Picture> illustrations() {
    std::vector<Picture> out;
    Svg arrival(1600, 900);
    academyArrival(arrival);
    out.push_back({"story/illustrations/academy_arrival.svg", arrival.str()});
    Svg zero(1600, 900);
    numberZero(zero);
    out.push_back({"story/illustrations/number_zero.svg", zero.str()});
    Svg summons(1600, 900);
    empressSummons(summons);
    out.push_back({"story/illustrations/empress_summons.svg", summons.str()});
    return out;
}

} // namespace zd::story_art
