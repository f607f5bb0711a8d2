// The ten places of the story, 1920 x 1080. Each is layered from the far sky to the near floor,
// lit from one side, its palette running from its place's gradient top colour to its bottom one.
// What matters sits in the central 1440 columns and the upper middle; the lower third stays calm
// for the figures and the dialogue box.

#include "story_art.h"

#include "../art_gen/dice.h"

#include <cmath>

namespace zd::story_art {

namespace {

using zd::art::Dice;

// The painters below mostly use plain numbers laid out for this canvas, and backgrounds() passes
// the same size to Svg as literals. Changing these two constants alone would not rescale the
// pictures.
constexpr double kW = 1920;
constexpr double kH = 1080;

// A jagged skyline across the whole width at about baseY, closed at the bottom.
Path ridgePath(Dice& dice, double baseY, double amplitude, int steps, double bottom = kH) {
    // Each height keeps half of the last offset from baseY and adds a new roll, so neighbouring
    // points are related but the line cannot wander off: the offset stays below twice the
    // amplitude. An amplitude of 26 around 560 stays between 508 and 612. The outline starts and
    // ends 20 units outside the canvas to hide its sides, and steps must be above zero because it
    // divides.
    Path p;
    p.m(-20, bottom);
    double y = baseY;
    for (int i = 0; i <= steps; ++i) {
        double x = -20 + (kW + 40) * i / steps;
        y = baseY + (y - baseY) * 0.5 + dice.between(-amplitude, amplitude);
        p.l(x, y);
    }
    p.l(kW + 20, bottom).z();
    return p;
}

void starScatter(Svg& svg, Dice& dice, int count, double top, double bottom, Rgb tint, double brightness) {
    for (int i = 0; i < count; ++i) {
        double x = dice.between(0, kW);
        // The exponent above 1 pulls stars towards the top: a roll of 0.5 lands at about 0.41 of
        // the way down.
        double y = top + (bottom - top) * std::pow(dice.next(), 1.3);
        double size = dice.next();
        // Rolls below 0.7 give the small star, those up to 0.93 the middle one and the rest the
        // large one. The halo test below relies on only the largest radius, 3.2, being above 3.
        double r = size < 0.7 ? 1.2 : (size < 0.93 ? 2.0 : 3.2);
        Rgb colour = mix(rgb(0xFFFFFF), tint, dice.between(0, 0.5));
        svg.circle(x, y, r, colour, brightness * dice.between(0.35, 1.0));
        if (r > 3) {
            svg.glow(x, y, r * 6, colour, 0.35 * brightness);
        }
    }
}

// The sky of a place: its gradient, with a lighter band where the light comes from.
void skyGradient(Svg& svg, Rgb top, Rgb bottom, double bottomY = kH) {
    // bottomY ends both the rectangle and its gradient, so a scene passing less than the full
    // height must cover the rest with other layers.
    svg.rect(0, 0, kW, bottomY, svg.linear(0, 0, 0, bottomY, {{0, top}, {0.55, mix(top, bottom, 0.55)}, {1, bottom}}));
}

// A calm floor across the lower part: little contrast, darker towards the viewer.
void calmFloor(Svg& svg, double topY, Rgb far, Rgb near) {
    // Half of the colour change happens in the first 35% of the depth, so the far edge shades
    // quickly and the near part stays even. A floor starting at 690 reaches its halfway colour at
    // about 826.
    svg.rect(0, topY, kW, kH - topY, svg.linear(0, topY, 0, kH, {{0, far}, {0.35, mix(far, near, 0.5)}, {1, near}}));
}

// A tower: a body with a lit left face, a pointed roof and a few warm windows.
void tower(Svg& svg, double cx, double baseY, double w, double h, Rgb stone, Rgb shade, Rgb window) {
    // The tower grows upwards from baseY, and the roof adds 1.3 times the width above h. At width
    // 130, height 360 and base 640 the body starts at y 280 and the roof tip is at 111, so leave
    // that room in the sky.
    double left = cx - w / 2;
    double top = baseY - h;
    svg.rect(left, top, w, h, svg.linear(left, 0, left + w, 0, {{0, stone}, {0.55, mix(stone, shade, 0.4)}, {1, shade}}));
    svg.path(Path().m(left - 14, top).l(cx, top - w * 1.3).l(left + w + 14, top).z(),
             svg.linear(left, 0, left + w, 0, {{0, mix(stone, window, 0.15)}, {1, scale(shade, 0.8)}}));
    for (int row = 0; row < 3; ++row) {
        // The window spacing follows the height but the first offset and the window size are
        // fixed. At height 360 the windows start at 320, about 414 and about 507; a much shorter
        // tower would make them overlap.
        double wy = top + 40 + row * h * 0.26;
        svg.path(Path().m(cx - 9, wy + 34).l(cx - 9, wy + 8).q(cx, wy - 6, cx + 9, wy + 8).l(cx + 9, wy + 34).z(), window,
                 0.9);
        svg.glow(cx, wy + 18, 42, window, 0.35);
    }
    for (int i = 0; i < 5; ++i) {
        // Five battlements spread from 10 units outside the left wall to 10 outside the right one.
        // They come after the roof, so they cover its lower edge.
        double bx = left - 10 + (w + 20) * i / 4.0;
        svg.rect(bx - 8, top - 14, 16, 16, stone, 0.9);
    }
}

void academyEntrance(Svg& svg) {
    // The random details of this scene come from this one local sequence. Adding or removing a
    // draw shifts what is placed after it here and leaves the other scenes alone. Shapes are
    // painted from far to near, because later SVG shapes cover earlier ones.
    Dice dice(0xAC0001);
    Rgb top = rgb(0x1A237E);
    Rgb bottom = rgb(0x000000);
    skyGradient(svg, top, mix(top, bottom, 0.85));
    // A nebula drifting behind the academy, and the stars.
    svg.glowEllipse(760, 300, 900, 260, rgb(0x5C6BC0), 0.35);
    svg.glowEllipse(1250, 220, 600, 180, rgb(0x7E57C2), 0.25);
    starScatter(svg, dice, 320, 0, 760, rgb(0x9FA8DA), 0.9);
    // The moon, high on the left: the scene's light.
    svg.glow(420, 190, 260, rgb(0xC5CAE9), 0.35);
    // The highlight is centred 20 units up and left of the disc's own centre, which makes the flat
    // circle look round.
    svg.circle(420, 190, 54, svg.radial(400, 170, 60, {{0, rgb(0xFFFFFF)}, {1, rgb(0xC5CAE9)}}));
    // Far islands floating in the dark.
    for (int i = 0; i < 3; ++i) {
        // The offsets below are all multiplied by s, so each island scales about its own point.
        // The third is drawn at 0.5 instead of 0.8, which makes it look farther away.
        double x = i == 0 ? 260 : (i == 1 ? 1640 : 1380);
        double y = i == 0 ? 560 : (i == 1 ? 470 : 640);
        double s = i == 2 ? 0.5 : 0.8;
        Rgb rock = mix(top, rgb(0x3949AB), 0.4);
        svg.path(Path().m(x - 120 * s, y).q(x, y - 30 * s, x + 120 * s, y).q(x + 90 * s, y + 40 * s, x + 40 * s, y + 70 * s)
                     .q(x + 10 * s, y + 140 * s, x - 10 * s, y + 120 * s).q(x - 40 * s, y + 80 * s, x - 120 * s, y).z(),
                 rock, 0.55);
        // Follows the island's upper curve and returns along a shallower one, leaving a thin lit
        // crescent instead of a full cap.
        svg.path(Path().m(x - 120 * s, y).q(x, y - 30 * s, x + 120 * s, y).q(x, y - 10 * s, x - 120 * s, y).z(), rgb(0x9FA8DA), 0.5);
        svg.rect(x - 30 * s, y - 60 * s, 22 * s, 50 * s, rock, 0.6);
        svg.path(Path().m(x - 36 * s, y - 60 * s).l(x - 19 * s, y - 90 * s).l(x - 2 * s, y - 60 * s).z(), rock, 0.6);
    }
    // The platform: a wide floating rock, its upper rim lit by the moon.
    Rgb stone = rgb(0xD7D3E8);
    Rgb shade = rgb(0x4A4E8A);
    svg.path(Path().m(300, 640).q(960, 600, 1620, 640).l(1500, 720).l(1320, 760).l(1160, 880).l(960, 1000).l(780, 870)
                 .l(600, 760).l(420, 720).z(),
             svg.linear(0, 620, 0, 1000, {{0, rgb(0x3A3F78)}, {0.4, rgb(0x1E2250)}, {1, rgb(0x05061A)}}));
    // A quadratic curve reaches only halfway to its control point. Controls at 600 and 660
    // therefore give a surface from 620 to 650 at the middle, and the towers' base at 640 lies
    // within it.
    svg.path(Path().m(300, 640).q(960, 600, 1620, 640).q(960, 660, 300, 640).z(), stone, 0.5);
    // The gate and its towers, the focal point in the upper middle.
    Rgb window = rgb(0xFFD180);
    // The towers stand 260 either side of the centre. With a width of 130 their inner faces are at
    // 765 and 1155, exactly where the wall painted next begins and ends, so move or resize the
    // three together.
    tower(svg, 700, 640, 130, 360, stone, shade, window);
    tower(svg, 1220, 640, 130, 360, stone, shade, window);
    svg.rect(765, 380, 390, 260, svg.linear(765, 0, 1155, 0, {{0, stone}, {1, mix(stone, shade, 0.6)}}));
    // The arch's control point is at 400 but its crown reaches only 450, which leaves 70 units of
    // wall above it.
    svg.path(Path().m(880, 640).l(880, 500).q(960, 400, 1040, 500).l(1040, 640).z(),
             svg.radial(960, 560, 160, {{0, rgb(0xFFF3C4)}, {0.5, rgb(0xFFCA6B)}, {1, rgb(0xB0702A)}}));
    svg.glow(960, 560, 330, window, 0.35);
    svg.path(Path().m(760, 380).l(960, 300).l(1160, 380).z(), mix(stone, shade, 0.3));
    for (int i = 0; i < 9; ++i) {
        svg.rect(770 + i * 45, 366, 22, 16, stone);
    }
    // Stairs coming down towards the viewer, in soft moonlight, between low stone flanks.
    svg.path(Path().m(860, 640).l(1060, 640).l(1330, 1000).l(590, 1000).z(),
             svg.linear(0, 640, 0, 1000, {{0, rgb(0x5A5A8E)}, {1, rgb(0x0E1030)}}));
    for (int i = 0; i < 9; ++i) {
        double t = i / 8.0;
        // The quadratic term widens the gaps towards the viewer: the first steps are at 640, 684,
        // 736 and 796, which is 44, 52 and 60 apart. Width and thickness grow with t to match.
        double y = 640 + 40 * i + 8 * i * i * 0.5;
        double half = 90 + 260 * t;
        double h = 12 + 22 * t;
        Rgb tread = mix(rgb(0x8E8BB8), rgb(0x1A1C3E), t * 0.9);
        svg.rect(960 - half, y, half * 2, h, tread, 0.95);
        svg.rect(960 - half, y + h, half * 2, 6 + 6 * t, scale(tread, 0.55), 0.9);
    }
    // The gradient starts at 700 with no opacity, and SVG extends that first stop upwards, so a
    // full-size rectangle leaves the upper picture as it is. It must come last to darken the
    // stairs and the rock together.
    svg.rect(0, 0, kW, kH, svg.linear(0, 700, 0, kH, {{0, bottom, 0}, {1, bottom, 0.7}}));
}

void trainingGrounds(Svg& svg) {
    Dice dice(0x7A0002);
    Rgb top = rgb(0x3E2723);
    Rgb bottom = rgb(0x212121);
    Rgb sun = rgb(0xFFAB40);
    // The sky stops at 640. The walls reach down to 700 and the floor starts at 690, so the layers
    // overlap and no bare strip shows.
    svg.rect(0, 0, kW, 640, svg.linear(0, 0, 0, 640, {{0, top}, {0.6, rgb(0x8D4E2A)}, {1, rgb(0xD08A4C)}}));
    // The low sun on the right, the light of the scene.
    svg.glow(1380, 560, 520, sun, 0.45);
    svg.circle(1380, 560, 70, svg.radial(1370, 550, 70, {{0, rgb(0xFFF3E0)}, {1, rgb(0xFFB74D)}}));
    for (int i = 0; i < 6; ++i) {
        double y = 200 + i * 55;
        svg.glowEllipse(dice.between(500, 1500), y, dice.between(300, 520), 18, rgb(0xFFCC80), 0.25);
    }
    // Far hills, then the yard's walls with their battlements.
    svg.path(ridgePath(dice, 560, 26, 24), mix(rgb(0x8D5A3A), top, 0.4), 0.8);
    Rgb wall = rgb(0x5D4037);
    Path battlement;
    battlement.m(-10, 700).l(-10, 590);
    for (int i = 0; i < 40; ++i) {
        // Each 50-unit stretch is a tooth 28 wide and 20 high followed by a gap of 22. The whole
        // wall is one outline, so its gradient runs unbroken towards the sun's side.
        double x = i * 50.0;
        battlement.l(x, 590).l(x, 570).l(x + 28, 570).l(x + 28, 590);
    }
    battlement.l(kW + 10, 590).l(kW + 10, 700).z();
    svg.path(battlement, svg.linear(0, 560, kW, 560, {{0, scale(wall, 0.7)}, {0.7, wall}, {1, mix(wall, sun, 0.25)}}));
    for (int i = 0; i < 12; ++i) {
        svg.rect(40 + i * 160, 600, 4, 100, scale(wall, 0.6), 0.6);
    }
    // The sand, calm, with rings inlaid in perspective.
    calmFloor(svg, 690, rgb(0x8A6A4E), mix(rgb(0x4E3B2E), bottom, 0.6));
    svg.glowEllipse(1300, 720, 700, 60, sun, 0.25);
    for (int i = 0; i < 3; ++i) {
        // The rings share a centre and grow by 170 across and 42 down, giving 240 by 60, 410 by
        // 102 and 580 by 144. Keeping that ratio near four to one makes them lie flat on the same
        // ground. Their strokes thin from 6 to 4.
        svg.strokeEllipse(960, 830, 240 + i * 170, 60 + i * 42, rgb(0xD7B58A), 6 - i, 0.35);
    }
    // Targets and weapon racks along the walls.
    for (int side = 0; side < 2; ++side) {
        double x = side == 0 ? 420 : 1520;
        svg.rect(x - 6, 560, 12, 170, rgb(0x3E2A1E));
        // The rings of the target are full discs painted from largest to smallest, so this order
        // has to stay.
        svg.circle(x, 580, 58, rgb(0xC8A47A));
        svg.circle(x, 580, 42, rgb(0x8B2E1F));
        svg.circle(x, 580, 26, rgb(0xE8D2AE));
        svg.circle(x, 580, 11, rgb(0x8B2E1F));
        svg.path(Path().m(x - 58, 580).q(x, 660, x + 58, 580).q(x, 640, x - 58, 580).z(), rgb(0x000000), 0.2);
        // Each rack stands 180 units outside its target, towards the edge of the picture, and
        // spans 140.
        double rx = side == 0 ? 240 : 1700;
        svg.rect(rx - 70, 600, 140, 10, rgb(0x4A3222));
        svg.rect(rx - 70, 660, 140, 10, rgb(0x4A3222));
        for (int k = 0; k < 5; ++k) {
            // Five shafts at 28-unit spacing run from 56 left to 56 right of the rack's centre, so
            // they stay within its rails. They come after the rails and so stand in front of them.
            double wx = rx - 56 + k * 28;
            svg.rect(wx - 3, 560, 6, 150, rgb(0x6D4C3A));
            svg.path(Path().m(wx - 7, 566).l(wx, 536).l(wx + 7, 566).z(), rgb(0xB0A89C));
        }
    }
    svg.rect(0, 0, kW, kH, svg.linear(0, 760, 0, kH, {{0, bottom, 0}, {1, bottom, 0.75}}));
}

void headmistressChamber(Svg& svg) {
    Dice dice(0x4E0003);
    Rgb top = rgb(0x4A148C);
    Rgb bottom = rgb(0x000000);
    skyGradient(svg, top, rgb(0x12052A));
    // The round window on a violet night: the moonlight that lights the room from above.
    double wx = 960, wy = 360, wr = 230;
    // A dark disc 30 units larger than the glass shows round it as the frame.
    svg.circle(wx, wy, wr + 30, rgb(0x2A0B4E));
    svg.circle(wx, wy, wr, svg.radial(wx - 60, wy - 80, wr * 1.3, {{0, rgb(0x9575CD)}, {0.5, rgb(0x5E35B1)}, {1, rgb(0x311B92)}}));
    for (int i = 0; i < 70; ++i) {
        double a = dice.between(0, 6.283);
        // The square root spreads the stars evenly over the disc; a plain roll would crowd them at
        // the centre. A roll of 0.25 lands at about 109, and the factor 0.95 keeps them within
        // 218.5 of the 230 radius.
        double d = wr * std::sqrt(dice.next()) * 0.95;
        svg.circle(wx + d * std::cos(a), wy + d * std::sin(a), dice.next() < 0.8 ? 1.5 : 2.6, rgb(0xEDE7F6),
                   dice.between(0.4, 1.0));
    }
    svg.circle(wx + 80, wy - 70, 34, rgb(0xF3E5F5), 0.95);
    // This disc, in a colour close to the window's, covers the upper right of the pale one and
    // leaves a crescent moon.
    svg.circle(wx + 94, wy - 80, 30, rgb(0x7E57C2), 0.9);
    // The window's mullions: a cross and a ring.
    svg.rect(wx - 4, wy - wr, 8, wr * 2, rgb(0x2A0B4E));
    // Turns the same upright bar about the window's centre to make the crossbar. The centre is
    // repeated here as text, so moving wx or wy means editing this string too.
    svg.begin("rotate(90 960 360)");
    svg.rect(wx - 4, wy - wr, 8, wr * 2, rgb(0x2A0B4E));
    svg.end();
    svg.strokeEllipse(wx, wy, wr * 0.5, wr * 0.5, rgb(0x2A0B4E), 8);
    svg.glow(wx, wy, 620, rgb(0xB39DDB), 0.25);
    // The moonbeam falling across the room to the desk.
    svg.path(Path().m(wx - 200, wy + 100).l(wx + 160, wy + 60).l(wx + 420, 900).l(wx - 260, 900).z(),
             svg.linear(0, wy, 0, 900, {{0, rgb(0xD1C4E9), 0.22}, {1, rgb(0xD1C4E9), 0}}));
    // Tall shelves on both sides, books in muted spines.
    for (int side = 0; side < 2; ++side) {
        // Both cases are 420 wide and leave 120 units free at the outer edge of the canvas.
        double x0 = side == 0 ? 120 : 1380;
        double w = 420;
        Rgb wood = side == 0 ? rgb(0x3A1F4A) : rgb(0x2C1639);
        svg.rect(x0, 120, w, 720, wood);
        for (int row = 0; row < 6; ++row) {
            double sy = 150 + row * 112;
            svg.rect(x0 + 16, sy + 92, w - 32, 12, scale(wood, 0.6));
            double bx = x0 + 22;
            // A book may start up to 40 units before the case's right side and is at most 27 wide,
            // so it ends within 407 of 420. Each width is at least 14, so the loop ends. The
            // number of books depends on the rolls, and so does what later draws receive.
            while (bx < x0 + w - 40) {
                double bw = dice.between(14, 30);
                // At most 88 high, which leaves 12 units below the underside of the board above.
                double bh = dice.between(60, 88);
                Rgb spine = mix(mix(rgb(0x7B1FA2), rgb(0x8D6E63), dice.next()), rgb(0x1A0A2A), 0.45 + 0.2 * side);
                svg.rect(bx, sy + 92 - bh, bw - 3, bh, spine);
                bx += bw;
            }
        }
        // The darker end of the shading is on the outer side of each case, so the two branches
        // mirror each other. The vectors are written out because the conditional operator cannot
        // choose between bare brace lists.
        svg.rect(x0, 120, w, 720, svg.linear(x0, 0, x0 + w, 0, side == 0 ? std::vector<Stop>{{0, bottom, 0.5}, {1, bottom, 0.1}} : std::vector<Stop>{{0, bottom, 0.1}, {1, bottom, 0.55}}));
    }
    // The floor, then the desk with a celestial globe.
    calmFloor(svg, 840, rgb(0x26103F), rgb(0x07020F));
    // The desk top is centred on 960 and overhangs the body by 30 at each end. The body ends at
    // 860, 20 below the edge of the floor, so the desk stands on the floor and not at its rim.
    svg.rect(620, 700, 680, 40, svg.linear(620, 0, 1300, 0, {{0, rgb(0x6A4A7A)}, {1, rgb(0x2E1A3E)}}));
    svg.rect(650, 740, 620, 120, rgb(0x24122F));
    svg.rect(680, 760, 160, 90, rgb(0x341D44));
    svg.rect(1080, 760, 160, 90, rgb(0x341D44));
    // The stand ends on the desk top at 700 and begins at 640, above the globe's lowest point at
    // 652. The globe painted later covers the join.
    svg.rect(1052, 640, 16, 60, rgb(0xB8860B));
    svg.ellipse(1060, 700, 50, 10, rgb(0x8D6E20));
    svg.glow(1060, 580, 130, rgb(0xFFE082), 0.3);
    svg.circle(1060, 580, 72, svg.radial(1030, 550, 90, {{0, rgb(0x9FA8DA)}, {0.6, rgb(0x3949AB)}, {1, rgb(0x1A237E)}}));
    svg.strokeEllipse(1060, 580, 92, 26, rgb(0xFFD54F), 5, 0.9);
    svg.strokeEllipse(1060, 580, 26, 92, rgb(0xFFD54F), 3, 0.6);
    for (int i = 0; i < 9; ++i) {
        // Offsets of up to 50 each way reach at most about 71 from the centre, so the dots stay
        // within the globe's radius of 72.
        svg.circle(1060 + dice.between(-50, 50), 580 + dice.between(-50, 50), 2.2, rgb(0xFFF8E1), 0.9);
    }
    svg.rect(760, 670, 120, 30, rgb(0x8D6E63));
    svg.rect(770, 660, 100, 12, rgb(0xD7CCC8));
    svg.glow(840, 640, 60, rgb(0xFFCC80), 0.5);
    svg.ellipse(840, 650, 4, 10, rgb(0xFFE0B2));
    svg.rect(0, 0, kW, kH, svg.linear(0, 800, 0, kH, {{0, bottom, 0}, {1, bottom, 0.7}}));
}

void battleArena(Svg& svg) {
    Dice dice(0xBA0004);
    Rgb top = rgb(0xB71C1C);
    Rgb bottom = rgb(0x000000);
    svg.rect(0, 0, kW, 620, svg.linear(0, 0, 0, 620, {{0, top}, {0.6, rgb(0x7F1616)}, {1, rgb(0x3A0A0A)}}));
    svg.glowEllipse(960, 470, 900, 260, rgb(0xFF8A65), 0.35);
    // The stands: tiers of the round arena, darker the nearer, in silhouette.
    for (int tier = 0; tier < 4; ++tier) {
        double y = 330 + tier * 70;
        Rgb c = mix(rgb(0x6D1B1B), rgb(0x1A0505), tier / 3.0);
        Path p;
        // Each tier is closed down to the bottom of the canvas, so the next, lower one covers its
        // body and only a strip of about 70 units stays visible. This depends on painting the far
        // tier first.
        p.m(-20, kH).l(-20, y + 60);
        for (int i = 0; i <= 48; ++i) {
            double x = -20 + (kW + 40) * i / 48;
            // Adding the tier number to the parity shifts the pattern of high and low points, so
            // the bumps of neighbouring rows do not line up.
            double bump = ((i + tier) % 2 == 0 ? 0 : 8) + dice.between(0, 10);
            // Zero at the centre and 90 lower at the sides, which bends the rows into a bowl. The
            // crowd loop below repeats this formula so that the heads follow the edge; change both
            // together.
            double curve = 90 * std::pow((x - 960) / 980.0, 2);
            p.l(x, y - bump + curve);
        }
        p.l(kW + 20, y + 60).l(kW + 20, kH).z();
        svg.path(p, c);
        // The crowd: heads along the tier's edge, dimmer the farther.
        for (int i = 0; i < 70; ++i) {
            double x = dice.between(0, kW);
            double curve = 90 * std::pow((x - 960) / 980.0, 2);
            svg.circle(x, y + 18 + curve + dice.between(0, 16), 7 + tier * 2, scale(c, 0.7 + 0.1 * tier), 0.9);
        }
    }
    // Banners on their poles, lit from the far gate.
    for (int i = 0; i < 7; ++i) {
        // Seven banners from 300 to 1620, with the fourth exactly at 960. Their heights bend by
        // the same 90 units as the stands, since 60 times 1.5 is 90.
        double x = 300 + i * 220;
        double y = 250 + 60 * std::pow((x - 960) / 980.0, 2) * 1.5;
        svg.rect(x - 3, y - 40, 6, 240, rgb(0x2B0A0A));
        Path banner;
        // The middle of the lower edge is 26 units higher than its corners, which cuts the
        // swallowtail.
        banner.m(x + 3, y - 30).l(x + 78, y - 30).l(x + 78, y + 110).l(x + 40, y + 84).l(x + 3, y + 110).z();
        svg.path(banner, svg.linear(x, 0, x + 80, 0, {{0, rgb(0xE53935)}, {1, rgb(0x8E1212)}}));
        svg.circle(x + 40, y + 30, 16, rgb(0xFFCDD2), 0.5);
    }
    // The far gate, the scene's light.
    svg.glow(960, 500, 300, rgb(0xFFB74D), 0.45);
    // A larger dark arch goes under the bright one and stays visible round it as the frame. The
    // bars follow, so they stand out against the light.
    svg.path(Path().m(850, 562).l(850, 462).q(960, 370, 1070, 462).l(1070, 562).z(), rgb(0x3A0C0A));
    svg.path(Path().m(880, 560).l(880, 470).q(960, 400, 1040, 470).l(1040, 560).z(),
             svg.radial(960, 540, 150, {{0, rgb(0xFFF3D6)}, {0.5, rgb(0xFFC46B)}, {1, rgb(0xC0602A)}}));
    for (int k = 0; k < 6; ++k) {
        svg.rect(892 + k * 26, 430, 5, 132, rgb(0x3A0C0A), 0.8);
    }
    svg.rect(880, 488, 160, 5, rgb(0x3A0C0A), 0.8);
    // The board: square tiles in perspective, quiet in tone.
    double horizon = 560;
    // The point the tile columns run towards lies 310 units above the horizon line, so the columns
    // are still apart where the board begins.
    double vx = 960;
    double vy = 250;
    svg.rect(0, horizon, kW, kH - horizon, svg.linear(0, horizon, 0, kH, {{0, rgb(0x4A1A16)}, {1, rgb(0x120606)}}));
    std::vector<double> rows;
    for (int r = 0; r <= 8; ++r) {
        double t = r / 8.0;
        // The weights 0.6 and 0.4 add up to 1, so the last row ends exactly at the bottom edge.
        // The squared part makes near rows deeper: the first is about 31 units high and the last
        // about 99.
        rows.push_back(horizon + (kH - horizon) * (t * t * 0.6 + t * 0.4));
    }
    // baseX is a position along the bottom edge, pulled towards vx as y rises. A 220-wide column
    // keeps that width at 1080 and shrinks to about 82 at 560.
    auto xAt = [&](double baseX, double y) { return vx + (baseX - vx) * (y - vy) / (kH - vy); };
    for (int r = 0; r < 8; ++r) {
        // Eighteen columns reach 1980 either side at the bottom but only about 740 at the far
        // edge. The plain rectangle painted before them fills the corners that remain.
        for (int c = -9; c < 9; ++c) {
            double b0 = vx + c * 220, b1 = vx + (c + 1) * 220;
            double y0 = rows[r], y1 = rows[r + 1];
            Path tile;
            tile.m(xAt(b0, y0), y0).l(xAt(b1, y0), y0).l(xAt(b1, y1), y1).l(xAt(b0, y1), y1).z();
            // The added 20 keeps the sum positive for the columns left of the centre and, being
            // even, does not change the pattern.
            bool dark = (r + c + 20) % 2 == 0;
            svg.path(tile, dark ? rgb(0x34100E) : rgb(0x4A1D18), 0.85);
        }
    }
    svg.glowEllipse(960, 600, 700, 80, rgb(0xFFAB91), 0.25);
    svg.rect(0, 0, kW, kH, svg.linear(0, 700, 0, kH, {{0, bottom, 0}, {1, bottom, 0.65}}));
}

void library(Svg& svg) {
    Dice dice(0x1B0005);
    Rgb top = rgb(0x4E342E);
    Rgb bottom = rgb(0x212121);
    skyGradient(svg, top, bottom);
    // The shelves, floor and far wall are all measured from this point, so moving it moves the
    // whole hall except the ladders, candles and final shading.
    double vx = 960, vy = 470;
    // The far end of the hall glowing warm: the light of the scene.
    svg.glow(vx, vy, 520, rgb(0xFFB74D), 0.4);
    svg.rect(vx - 120, vy - 170, 240, 300, svg.linear(0, vy - 170, 0, vy + 130, {{0, rgb(0x8D5A2B)}, {1, rgb(0x3E2418)}}));
    // Shelves receding on both sides, in rows of book spines, lighter as they near the far end.
    for (int side = 0; side < 2; ++side) {
        double sign = side == 0 ? -1 : 1;
        for (int k = 7; k >= 0; --k) {
            // Each side is cut into eight bays, with t running from 0 at the far wall to 1 nearest
            // the viewer.
            double t0 = k / 8.0;
            double t1 = (k + 1) / 8.0;
            // Squaring t makes the bays widen towards the viewer: the farthest is about 16 units
            // across and the nearest about 234. The floor drawn later repeats the end values of
            // xOf and botOf, 120 and 1120 across and 130 and 690 down, so a change here must be
            // made there too.
            auto xOf = [&](double t) { return vx + sign * (120 + 1000 * t * t); };
            auto topOf = [&](double t) { return vy - 170 - 600 * t * t; };
            auto botOf = [&](double t) { return vy + 130 + 560 * t * t; };
            Path bay;
            bay.m(xOf(t0), topOf(t0)).l(xOf(t1), topOf(t1)).l(xOf(t1), botOf(t1)).l(xOf(t0), botOf(t0)).z();
            Rgb wood = mix(rgb(0x6D4C41), rgb(0x1E1410), t1 * 0.9);
            svg.path(bay, wood);
            for (int row = 0; row < 6; ++row) {
                // Rows are fractions of the bay's height, taken at both its far and near edge. The
                // shelves therefore slope towards the vanishing point by themselves, with 0.25 of
                // a row left as the gap between them.
                double f0 = (row + 0.15) / 6.0, f1 = (row + 0.9) / 6.0;
                double ya0 = topOf(t0) + (botOf(t0) - topOf(t0)) * f0;
                double ya1 = topOf(t0) + (botOf(t0) - topOf(t0)) * f1;
                double yb0 = topOf(t1) + (botOf(t1) - topOf(t1)) * f0;
                double yb1 = topOf(t1) + (botOf(t1) - topOf(t1)) * f1;
                Rgb books = mix(mix(rgb(0x8D3B2B), rgb(0x2E5D4B), dice.next()), wood, 0.4 + 0.4 * t1);
                svg.path(Path().m(xOf(t0), ya0).l(xOf(t1), yb0).l(xOf(t1), yb1).l(xOf(t0), ya1).z(), books, 0.9);
                // The spines of one row, as one outline.
                int spines = 2 + k / 2;
                Path gaps;
                // Starts at 1, so lines fall only between spines and not on the bay's edges. A far
                // bay has 2 spines and 1 line, the nearest 5 spines and 4 lines.
                for (int s = 1; s < spines; ++s) {
                    double u = static_cast<double>(s) / spines;
                    double t = t0 + (t1 - t0) * u;
                    double x = xOf(t);
                    // The lines themselves widen from 1 unit far away to almost 3 close by.
                    double half = 0.5 + t;
                    double yTop = topOf(t) + (botOf(t) - topOf(t)) * f0;
                    double yBottom = topOf(t) + (botOf(t) - topOf(t)) * f1;
                    gaps.m(x - half, yTop).l(x + half, yTop).l(x + half, yBottom).l(x - half, yBottom).z();
                }
                svg.path(gaps, mix(books, scale(books, 0.6), 0.7));
            }
        }
    }
    // Ladders leaning on the shelves.
    for (int side = 0; side < 2; ++side) {
        double x = side == 0 ? 560 : 1330;
        // The lean is a sideways shift over the full 640 units of height, mirrored so that both
        // ladders run towards the middle of the hall at their feet.
        double lean = side == 0 ? 40 : -40;
        svg.stroke(Path().m(x, 180).l(x + lean, 820), rgb(0x8D6E63), 9);
        svg.stroke(Path().m(x + 70, 180).l(x + 70 + lean, 820), rgb(0x8D6E63), 9);
        for (int r = 0; r < 12; ++r) {
            // The half step keeps the rungs clear of both ends. The same fraction shifts each rung
            // sideways by its share of the lean, so it meets both rails.
            double f = (r + 0.5) / 12.0;
            double y = 180 + 640 * f;
            svg.stroke(Path().m(x + lean * f, y).l(x + 70 + lean * f, y), rgb(0x6D4C41), 6);
        }
    }
    // The floor between the shelves, running to the far end.
    svg.path(Path().m(vx - 120, vy + 130).l(vx + 120, vy + 130).l(vx + 1120, vy + 690).l(vx - 1120, vy + 690).z(),
             svg.linear(0, vy + 130, 0, kH, {{0, rgb(0x5A3A26)}, {0.4, rgb(0x3A2A22)}, {1, mix(rgb(0x2A201C), bottom, 0.6)}}));
    svg.glowEllipse(vx, vy + 180, 420, 70, rgb(0xFFB74D), 0.25);
    // The near shelves sink into the warm dark.
    svg.rect(0, 0, kW, kH, svg.linear(0, 0, kW, 0, {{0, rgb(0x000000), 0.55}, {0.3, rgb(0x000000), 0}, {0.7, rgb(0x000000), 0},
                                                     {1, rgb(0x000000), 0.55}}));
    // Floating candle flames, each in its own halo.
    for (int i = 0; i < 18; ++i) {
        double x = dice.between(420, 1500);
        double y = dice.between(170, 560);
        // Candle, flame and halo are scaled together. They are painted after the side shadows,
        // which would otherwise dim them.
        double s = dice.between(0.6, 1.2);
        svg.glow(x, y, 70 * s, rgb(0xFFB300), 0.35);
        svg.rect(x - 5 * s, y + 8 * s, 10 * s, 34 * s, rgb(0xEFE3C8), 0.9);
        svg.path(Path().m(x, y - 16 * s).q(x + 8 * s, y, x, y + 8 * s).q(x - 8 * s, y, x, y - 16 * s).z(), rgb(0xFFE082));
    }
    svg.rect(0, 0, kW, kH, svg.linear(0, 800, 0, kH, {{0, bottom, 0}, {1, bottom, 0.6}}));
}

void tree(Svg& svg, Dice& dice, double x, double baseY, double size, Rgb leaf, Rgb shade) {
    // All lengths are multiplied by size, so the tree scales about the foot of its trunk. The
    // trunk goes first, and the crown, centred 300 above the foot, hides its top.
    svg.path(Path().m(x - 16 * size, baseY).q(x - 6 * size, baseY - 120 * size, x - 10 * size, baseY - 240 * size)
                 .l(x + 10 * size, baseY - 240 * size).q(x + 8 * size, baseY - 120 * size, x + 18 * size, baseY).z(),
             rgb(0x3E2A1E));
    for (int i = 0; i < 14; ++i) {
        double a = dice.between(0, 6.283);
        // Without a square root the blobs gather near the centre, which gives a dense crown with a
        // loose rim. The factor 0.7 below flattens it.
        double d = dice.between(0, 110) * size;
        double cx = x + d * std::cos(a);
        double cy = baseY - 300 * size + d * std::sin(a) * 0.7;
        double r = dice.between(60, 95) * size;
        // Places each blob between the lit and the shaded colour by its position: one 110 left of
        // the trunk at size 1 gets 0.06, one 110 right gets 0.94. The size must be above zero,
        // because it divides.
        Rgb c = mix(leaf, shade, std::clamp(0.5 + (cx - x) / (250 * size), 0.0, 1.0));
        svg.circle(cx, cy, r, c, 0.95);
    }
}

void courtyard(Svg& svg) {
    Dice dice(0xC00006);
    Rgb top = rgb(0x1B5E20);
    Rgb bottom = rgb(0x212121);
    // The sky ends at 560, behind the cloister that starts at 230 and runs to 670.
    skyGradient(svg, top, rgb(0x88A884), 560);
    svg.glow(560, 160, 520, rgb(0xE6EE9C), 0.3);
    for (int i = 0; i < 9; ++i) {
        svg.glowEllipse(dice.between(200, 1700), dice.between(60, 200), dice.between(160, 320), dice.between(26, 50),
                        rgb(0xDCE8C8), 0.3);
    }
    // Far rooftops and a bell tower beyond the cloister, pale with distance.
    svg.path(Path().m(0, 250).l(0, 200).l(300, 200).l(380, 150).l(460, 200).l(1380, 200).l(1460, 140).l(1540, 200)
                 .l(1920, 200).l(1920, 250).z(),
             mix(rgb(0x88A884), top, 0.35), 0.8);
    // The bell tower's foot is at 250, where the cloister wall begins, so the wall and its ledge
    // painted next seat it behind the building.
    svg.rect(900, 90, 120, 160, mix(rgb(0x9EB89A), top, 0.3));
    svg.path(Path().m(890, 90).l(960, 30).l(1030, 90).z(), mix(rgb(0x7E9A7A), top, 0.3));
    svg.path(Path().m(935, 170).l(935, 130).q(960, 108, 985, 130).l(985, 170).z(), rgb(0x33502F));
    // The far cloister: a row of arches in pale stone, lit from the upper left.
    Rgb stone = rgb(0xB8C4B0);
    svg.rect(0, 250, kW, 420, svg.linear(0, 0, kW, 0, {{0, stone}, {1, mix(stone, rgb(0x4C5C4A), 0.5)}}));
    svg.rect(0, 230, kW, 26, mix(stone, rgb(0xFFFFFF), 0.2));
    for (int i = 0; i < 11; ++i) {
        // Openings of 120 alternate with piers of 60. The arch's control point is at 300, so its
        // crown reaches 350.
        double x = 20 + i * 180;
        svg.path(Path().m(x + 30, 670).l(x + 30, 400).q(x + 90, 300, x + 150, 400).l(x + 150, 670).z(),
                 svg.linear(0, 330, 0, 670, {{0, rgb(0x2F3F2F)}, {1, rgb(0x1B2A1C)}}));
        svg.path(Path().m(x + 30, 400).q(x + 90, 300, x + 150, 400).l(x + 138, 404).q(x + 90, 320, x + 42, 404).z(),
                 rgb(0xFFFFFF), 0.25);
    }
    // Painted over the feet of the arches, so the openings end at 600 on a low wall, and the floor
    // continues from its lower edge at 670.
    svg.rect(0, 600, kW, 70, scale(stone, 0.8));
    calmFloor(svg, 670, rgb(0x6E7D68), mix(rgb(0x2E3A2E), bottom, 0.6));
    for (int i = 0; i < 7; ++i) {
        // The joints in the paving spread out towards the viewer, at 700, 729, 776 and 841.
        double y = 700 + i * i * 9 + i * 20;
        svg.rect(0, y, kW, 2, rgb(0x000000), 0.12);
    }
    // Two trees and clipped hedges.
    tree(svg, dice, 380, 700, 1.1, rgb(0x66BB6A), rgb(0x1B5E20));
    tree(svg, dice, 1560, 700, 1.0, rgb(0x66BB6A), rgb(0x1B5E20));
    for (int i = 0; i < 4; ++i) {
        // Two hedges of width 200 on each side, leaving 600 to 1320 free for the fountain, whose
        // basin spans 700 to 1220.
        double x = i < 2 ? 150 + i * 250 : 1320 + (i - 2) * 250;
        svg.path(Path().m(x, 740).l(x, 690).q(x, 660, x + 40, 660).l(x + 160, 660).q(x + 200, 660, x + 200, 690).l(x + 200, 740).z(),
                 svg.linear(x, 0, x + 200, 0, {{0, rgb(0x4CAF50)}, {1, rgb(0x1B5E20)}}));
    }
    // The fountain at the centre: a basin, a column, and arcs of water catching the light.
    svg.ellipse(960, 720, 260, 50, rgb(0x8E9C88));
    svg.ellipse(960, 712, 230, 38, svg.radial(920, 705, 240, {{0, rgb(0xB3E5FC)}, {1, rgb(0x4F7A86)}}));
    svg.rect(940, 520, 40, 190, svg.linear(940, 0, 980, 0, {{0, rgb(0xCFD8C8)}, {1, rgb(0x6E7D68)}}));
    svg.ellipse(960, 520, 110, 22, rgb(0xA9B6A2));
    svg.ellipse(960, 514, 96, 14, rgb(0x9ED6EC));
    for (int i = 0; i < 6; ++i) {
        // Each pass draws one arc and its mirror image. The spread goes from 40 to 190, so the
        // jets come down between 52 and 247 units from the column.
        double spread = 40 + i * 30;
        svg.stroke(Path().m(960, 440).q(960 - spread, 400, 960 - spread * 1.3, 515), rgb(0xE1F5FE), 4, 0.45);
        svg.stroke(Path().m(960, 440).q(960 + spread, 400, 960 + spread * 1.3, 515), rgb(0xE1F5FE), 4, 0.45);
    }
    svg.glow(960, 450, 160, rgb(0xE1F5FE), 0.35);
    svg.rect(0, 0, kW, kH, svg.linear(0, 760, 0, kH, {{0, bottom, 0}, {1, bottom, 0.7}}));
}

void starfield(Svg& svg) {
    Dice dice(0x5F0007);
    Rgb top = rgb(0x000000);
    Rgb bottom = rgb(0x1A237E);
    skyGradient(svg, top, bottom);
    // The nebula band, diagonal, from soft stacked clouds.
    svg.begin("rotate(-18 960 540)");
    for (int i = 0; i < 16; ++i) {
        // The clouds are 115 apart but at least 200 in radius, so several overlap at each point
        // and their low opacity of 0.22 builds up to an even band.
        double x = 80 + i * 115 + dice.between(-30, 30);
        double y = 520 + dice.between(-70, 70);
        Rgb c = mix(rgb(0x7E57C2), rgb(0x26C6DA), dice.next());
        svg.glowEllipse(x, y, dice.between(200, 340), dice.between(70, 140), c, 0.22);
    }
    svg.glowEllipse(960, 520, 1100, 120, rgb(0xB39DDB), 0.2);
    svg.end();
    // A few hundred stars in three sizes, thicker in clusters.
    starScatter(svg, dice, 260, 0, kH, rgb(0xB3E5FC), 0.85);
    for (int cluster = 0; cluster < 4; ++cluster) {
        double cx = dice.between(400, 1500), cy = dice.between(200, 800);
        for (int i = 0; i < 30; ++i) {
            // The square root spreads the cluster's stars evenly instead of heaping them in the
            // middle, within an oval of 110 by 77.
            double a = dice.between(0, 6.283), d = 110 * std::sqrt(dice.next());
            svg.circle(cx + d * std::cos(a), cy + d * std::sin(a) * 0.7, dice.next() < 0.85 ? 1.3 : 2.3, rgb(0xFFFFFF),
                       dice.between(0.5, 1));
        }
    }
    // One bright star, the focus.
    svg.glow(1080, 330, 220, rgb(0xE1F5FE), 0.35);
    // Four points 60 units from the centre with waists only 8 units out make a thin sparkle. It
    // shares the glow's centre at 1080, 330, so move both together.
    svg.path(Path().m(1080, 270).l(1088, 322).l(1140, 330).l(1088, 338).l(1080, 390).l(1072, 338).l(1020, 330).l(1072, 322).z(),
             rgb(0xFFFFFF), 0.9);
}

void voidScene(Svg& svg) {
    Dice dice(0x0D0008);
    Rgb black = rgb(0x000000);
    svg.rect(0, 0, kW, kH, svg.linear(0, 0, 0, kH, {{0, black}, {0.52, rgb(0x06060C)}, {1, black}}));
    // The far horizon: a thin ring of pale light, very wide and very faint.
    svg.glowEllipse(960, 560, 1200, 180, rgb(0x3F3A6E), 0.35);
    // The same ellipse is stroked twice, first wide and faint, then thin and bright, which gives
    // the line a soft edge.
    svg.strokeEllipse(960, 560, 760, 70, rgb(0x9FA8DA), 10, 0.12);
    svg.strokeEllipse(960, 560, 760, 70, rgb(0xE8EAF6), 2.5, 0.45);
    svg.glowEllipse(960, 490, 220, 60, rgb(0xC5CAE9), 0.22);
    // Below the horizon the ring's near half sinks into the dark.
    svg.rect(0, 540, kW, 540, svg.linear(0, 540, 0, kH, {{0, black, 0}, {0.1, black, 0.45}, {0.35, black, 0.75}, {1, black, 1}}));
    // Sparse motes drifting.
    for (int i = 0; i < 60; ++i) {
        // The motes come after the layer that darkens the lower half, so those below the horizon
        // keep their brightness.
        double x = dice.between(100, 1820), y = dice.between(150, 900);
        double r = dice.between(1, 3.5);
        svg.glow(x, y, r * 5, rgb(0xB0BEC5), dice.between(0.15, 0.4));
        svg.circle(x, y, r * 0.6, rgb(0xECEFF1), dice.between(0.3, 0.7));
    }
}

void throneRoom(Svg& svg) {
    // Nothing here is random: every position is fixed or computed from the loops.
    Rgb top = rgb(0xFF6F00);
    Rgb bottom = rgb(0x000000);
    svg.rect(0, 0, kW, kH, svg.linear(0, 0, 0, kH, {{0, top}, {0.3, rgb(0xA64400)}, {0.7, rgb(0x2A0F00)}, {1, bottom}}));
    // The amber light behind the throne.
    double vx = 960, vy = 520;
    svg.glow(vx, 430, 700, rgb(0xFFCA28), 0.45);
    svg.glow(vx, 430, 260, rgb(0xFFF8E1), 0.5);
    // Pillars receding to the throne on both sides, their inner faces lit.
    for (int side = 0; side < 2; ++side) {
        double sign = side == 0 ? -1 : 1;
        for (int k = 5; k >= 0; --k) {
            // Squaring t bunches the far pillars together: their distances from the centre are
            // 180, 211, 305, 461, 679 and 960. The nearest pair is centred on the canvas edges, so
            // only half of each shows.
            double t = k / 5.0;
            double x = vx + sign * (180 + 780 * t * t);
            double w = 30 + 110 * t * t;
            double y0 = vy - 260 - 420 * t * t;
            double y1 = vy + 40 + 340 * t * t;
            Rgb lit = mix(rgb(0xFFB74D), rgb(0x6D2A00), t);
            Rgb dark = mix(rgb(0x8A3A00), rgb(0x1A0800), t);
            // The light comes from the middle, so the bright stop is on the right of the left-hand
            // pillars and on the left of the others.
            std::string fill = side == 0 ? svg.linear(x - w / 2, 0, x + w / 2, 0, {{0, dark}, {1, lit}})
                                         : svg.linear(x - w / 2, 0, x + w / 2, 0, {{0, lit}, {1, dark}});
            svg.rect(x - w / 2, y0, w, y1 - y0, fill);
            // Capital and base grow with 1 + t, doubling from the farthest pillar to the nearest,
            // and overhang the shaft equally on both sides.
            svg.rect(x - w / 2 - 8 * (1 + t), y0 - 14 * (1 + t), w + 16 * (1 + t), 14 * (1 + t), dark);
            svg.rect(x - w / 2 - 8 * (1 + t), y1, w + 16 * (1 + t), 12 * (1 + t), dark);
        }
    }
    // The throne on its dais.
    svg.rect(vx - 220, 520, 440, 30, rgb(0x5A2500));
    svg.rect(vx - 170, 500, 340, 24, rgb(0x7A3400));
    svg.path(Path().m(vx - 80, 500).l(vx - 80, 320).q(vx - 80, 250, vx, 230).q(vx + 80, 250, vx + 80, 320).l(vx + 80, 500).z(),
             svg.linear(vx - 80, 0, vx + 80, 0, {{0, rgb(0x3A1400)}, {1, rgb(0x1E0900)}}));
    svg.path(Path().m(vx - 110, 500).l(vx - 110, 420).l(vx + 110, 420).l(vx + 110, 500).z(), rgb(0x2A0E00));
    svg.circle(vx, 290, 18, rgb(0xFFE082), 0.9);
    svg.glow(vx, 290, 70, rgb(0xFFE082), 0.5);
    // A carpet runner down the middle, and the calm floor.
    calmFloor(svg, 550, rgb(0x4A1E00), rgb(0x0A0300));
    svg.path(Path().m(vx - 60, 550).l(vx + 60, 550).l(vx + 300, kH).l(vx - 300, kH).z(),
             svg.linear(0, 550, 0, kH, {{0, rgb(0x8E1B0E)}, {1, rgb(0x2A0604)}}), 0.8);
    svg.glowEllipse(vx, 580, 520, 60, rgb(0xFFB74D), 0.25);
    svg.rect(0, 0, kW, kH, svg.linear(0, 760, 0, kH, {{0, bottom, 0}, {1, bottom, 0.6}}));
}

void crystal(Svg& svg, double x, double baseY, double w, double h, double lean, Rgb light, Rgb deep, double opacity) {
    // The foot stays put while the tip moves by the full lean and the shoulders by 0.6 of it. With
    // x 860, base 676, width 90, height 300 and lean -40, the foot spans 815 to 905, the shoulders
    // are at 791 and 881 at height 436, and the tip is at 820, 376.
    Path shard;
    shard.m(x - w / 2, baseY).l(x - w / 2 + lean * 0.6, baseY - h * 0.8).l(x + lean, baseY - h).l(x + w / 2 + lean * 0.6, baseY - h * 0.8)
        .l(x + w / 2, baseY).z();
    svg.path(shard, svg.linear(x - w / 2, 0, x + w / 2, 0, {{0, light}, {0.5, mix(light, deep, 0.4)}, {1, deep}}), opacity);
    // A pale facet from the left edge to a ridge below the tip. Its opacity is multiplied by the
    // crystal's own, so dim crystals do not get a bright face.
    svg.path(Path().m(x - w / 2 + lean * 0.6, baseY - h * 0.8).l(x + lean, baseY - h).l(x + lean * 0.5, baseY).l(x - w / 2, baseY).z(),
             rgb(0xFFFFFF), 0.12 * opacity);
}

void crystalChamber(Svg& svg) {
    Dice dice(0xC70009);
    Rgb top = rgb(0x006064);
    Rgb bottom = rgb(0x4A148C);
    skyGradient(svg, top, bottom);
    // The cavern's ceiling and walls: stalactites in teal shadow.
    Path ceiling;
    ceiling.m(-20, -20).l(-20, 120);
    for (int i = 0; i <= 30; ++i) {
        double x = -20 + (kW + 40) * i / 30;
        // Each step adds a shallow point between 60 and 90 and then a deep one between 110 and
        // 220, so every stalactite hangs clear of the notch beside it.
        ceiling.l(x - 20, 60 + dice.between(0, 30)).l(x, 90 + dice.between(20, 130));
    }
    ceiling.l(kW + 20, -20).z();
    svg.path(ceiling, mix(top, rgb(0x002426), 0.5));
    svg.path(ridgePath(dice, 520, 40, 20), mix(rgb(0x1E4A66), bottom, 0.3), 0.7);
    // The cavern floor, and a mound of rock the great cluster grows from.
    calmFloor(svg, 700, mix(rgb(0x2A3A6A), bottom, 0.4), mix(bottom, rgb(0x000000), 0.6));
    svg.glowEllipse(960, 720, 640, 70, rgb(0x80DEEA), 0.3);
    svg.path(Path().m(700, 712).q(760, 640, 960, 636).q(1160, 640, 1220, 712).q(960, 730, 700, 712).z(),
             svg.linear(700, 0, 1220, 0, {{0, rgb(0x3A4A7A)}, {1, rgb(0x221A4A)}}));
    // The great cluster glowing from within, the scene's light.
    svg.glow(960, 420, 560, rgb(0x80DEEA), 0.4);
    svg.glow(960, 420, 220, rgb(0xE0F7FA), 0.35);
    // The height comes before the width here, while crystal() takes the width first; the call
    // below swaps them by name.
    struct Shard {
        double x, h, w, lean;
    };
    // The list is also the painting order: the tall middle shard goes first and the short ones
    // last, in front of it. Shards left of the centre lean left and those right of it lean right,
    // so the cluster fans out.
    for (Shard s : {Shard{960, 420, 120, 0}, Shard{860, 300, 90, -40}, Shard{1070, 330, 100, 50}, Shard{780, 200, 70, -60},
                    Shard{1150, 220, 70, 60}, Shard{920, 180, 60, -20}, Shard{1010, 160, 60, 30}}) {
        crystal(svg, s.x, 676, s.w, s.h, s.lean, rgb(0xB2EBF2), rgb(0x6A1B9A), 0.95);
    }
    // Side clusters, dimmer, the violet ones nearer.
    for (int i = 0; i < 14; ++i) {
        // Even turns go left and odd ones right, seven on each side. The feet stay out of 560 to
        // 1360, which keeps the middle open for the great cluster.
        bool left = i % 2 == 0;
        double x = left ? dice.between(60, 560) : dice.between(1360, 1860);
        double h = dice.between(120, 320);
        Rgb light = dice.next() < 0.5 ? rgb(0x80DEEA) : rgb(0xCE93D8);
        // Drawn before its crystal so that the light spreads behind it, centred halfway up.
        svg.glow(x, 700 - h * 0.5, h * 0.8, light, 0.25);
        crystal(svg, x, 720, h * 0.3, h, dice.between(-40, 40), light, rgb(0x311B92), 0.85);
    }
    for (int i = 0; i < 40; ++i) {
        svg.circle(dice.between(300, 1620), dice.between(160, 700), dice.between(1.5, 3.5), rgb(0xE0F7FA), dice.between(0.3, 0.8));
    }
    // Darkens towards a deep violet at half strength instead of black, so the crystals' feet stay
    // visible.
    svg.rect(0, 0, kW, kH, svg.linear(0, 800, 0, kH, {{0, bottom, 0}, {1, scale(bottom, 0.6), 0.5}}));
}

} // namespace

// Paints each scene into an Svg of its own, so no drawing state passes from one to the next, and
// returns file path and text in the order of the table.
std::vector<Picture> backgrounds() {
    struct Scene {
        const char* id;
        void (*paint)(Svg&);
    };
    // The text becomes the file name, so "void" gives story/backgrounds/void.svg. Renaming one
    // changes the path that users of the picture must ask for. A new place needs a painter above
    // and a row here.
    const Scene scenes[] = {{"academy_entrance", academyEntrance}, {"training_grounds", trainingGrounds},
                            {"headmistress_chamber", headmistressChamber}, {"battle_arena", battleArena},
                            {"library", library}, {"courtyard", courtyard}, {"starfield", starfield},
                            {"void", voidScene}, {"throne_room", throneRoom}, {"crystal_chamber", crystalChamber}};
    std::vector<Picture> out;
    for (const Scene& scene : scenes) {
        Svg svg(1920, 1080);
        scene.paint(svg);
        out.push_back({std::string("story/backgrounds/") + scene.id + ".svg", svg.str()});
    }
    return out;
}

} // namespace zd::story_art
