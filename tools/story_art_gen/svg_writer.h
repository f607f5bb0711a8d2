/*
 * Builds SVG documents as text from plain drawing calls. Colours are worked out as fractions and
 * become "#rrggbb" only when written, outlines are gathered in a Path, and an Svg turns both into
 * elements. A gradient call stores its definition and hands back a fill string, which the caller
 * then passes to a shape call on the same Svg. Text is only ever appended, so call order is
 * painting order, and str() joins the two buffers into the finished document.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace zd::story_art {

// A colour with channels in [0, 1].
struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Takes 0xRRGGBB; bits above the low 24 are ignored. rgb(0x336699) gives 0.2, 0.4, 0.6, and hex()
// turns that back into "#336699".
inline Rgb rgb(unsigned hex) {
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0};
}

// t = 0 gives a and t = 1 gives b. t is not clamped, so a value outside that range can push
// channels out of [0, 1]; hex() clamps them when the colour is written.
inline Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

inline Rgb scale(Rgb a, double k) {
    return {std::clamp(a.r * k, 0.0, 1.0), std::clamp(a.g * k, 0.0, 1.0), std::clamp(a.b * k, 0.0, 1.0)};
}

inline std::string hex(Rgb c) {
    // The clamp keeps each channel within two hex digits, so the text is always seven characters
    // and its terminator exactly fills the buffer. Rounding takes 0.5 to 128, written "80".
    auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
    return text;
}

// A number with at most one decimal, without a trailing ".0" (the files stay small).
inline std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    std::string s = text;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) {
        s.resize(s.size() - 2);
    }
    // Small negatives such as -0.04 print as "-0.0" and lose their ".0" above, which leaves a bare
    // "-0".
    if (s == "-0") {
        s = "0";
    }
    return s;
}

// Three significant digits, for opacities and gradient offsets, where the single decimal of num()
// is too coarse: 0.135 stays "0.135" instead of becoming "0.1".
inline std::string num3(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

// A path's outline, built point by point.
class Path {
public:
    // Upper-case commands take absolute coordinates. SVG needs a path to open with a move, so call
    // m() before the others. Each call returns the same Path for chaining.
    Path& m(double x, double y) { return add("M", {x, y}); }
    Path& l(double x, double y) { return add("L", {x, y}); }
    Path& q(double cx, double cy, double x, double y) { return add("Q", {cx, cy, x, y}); }
    Path& c(double c1x, double c1y, double c2x, double c2y, double x, double y) {
        return add("C", {c1x, c1y, c2x, c2y, x, y});
    }
    Path& z() {
        m_text << "Z";
        return *this;
    }
    std::string str() const { return m_text.str(); }

private:
    // Writes the letter directly against the first number and puts spaces only between numbers:
    // m(10, 20.5).l(30, 0) gives "M10 20.5L30 0". The next command's letter ends the last number.
    Path& add(const char* op, std::initializer_list<double> values) {
        m_text << op;
        bool first = true;
        for (double v : values) {
            if (!first) {
                m_text << ' ';
            }
            m_text << num(v);
            first = false;
        }
        return *this;
    }
    std::ostringstream m_text;
};

// A gradient stop, with offset running from 0 at the start or centre to 1 at the end or rim. List
// stops in rising offset, since SVG raises an offset that is lower than the one before it.
struct Stop {
    double offset;
    Rgb colour;
    double opacity = 1.0;
};

// One SVG document: gradients go into its defs, shapes into its body, in painting order.
class Svg {
public:
    Svg(int width, int height) : m_width(width), m_height(height) {}

    int width() const { return m_width; }
    int height() const { return m_height; }

    // A linear gradient in user space; returns the fill that uses it.
    std::string linear(double x1, double y1, double x2, double y2, const std::vector<Stop>& stops) {
        // The id is unique only within this Svg, because numbering starts at g0 in each one; a
        // returned fill must not be used in another document.
        std::string id = nextId();
        m_defs << "<linearGradient id=\"" << id << "\" gradientUnits=\"userSpaceOnUse\" x1=\"" << num(x1)
               << "\" y1=\"" << num(y1) << "\" x2=\"" << num(x2) << "\" y2=\"" << num(y2) << "\">";
        writeStops(stops);
        m_defs << "</linearGradient>\n";
        return "url(#" + id + ")";
    }

    // A radial gradient in user space (the focus at the centre unless given).
    std::string radial(double cx, double cy, double r, const std::vector<Stop>& stops, double fx = NAN,
                       double fy = NAN) {
        std::string id = nextId();
        m_defs << "<radialGradient id=\"" << id << "\" gradientUnits=\"userSpaceOnUse\" cx=\"" << num(cx)
               << "\" cy=\"" << num(cy) << "\" r=\"" << num(r) << "\"";
        // fx alone decides whether a focus is written, so pass fy along with it; otherwise its NAN
        // default would be printed as a coordinate.
        if (!std::isnan(fx)) {
            m_defs << " fx=\"" << num(fx) << "\" fy=\"" << num(fy) << "\"";
        }
        m_defs << ">";
        writeStops(stops);
        m_defs << "</radialGradient>\n";
        return "url(#" + id + ")";
    }

    // A soft round glow: the colour fading out from the centre.
    void glow(double cx, double cy, double r, Rgb colour, double opacity) {
        // The gradient and the circle share centre and radius, and the last stop is fully
        // transparent, so no edge shows. With opacity 0.8 the glow is down to 0.36 at 45% of the
        // radius.
        std::string fill = radial(cx, cy, r, {{0, colour, opacity}, {0.45, colour, opacity * 0.45}, {1, colour, 0}});
        circle(cx, cy, r, fill);
    }
    // The same, squashed into an ellipse.
    void glowEllipse(double cx, double cy, double rx, double ry, Rgb colour, double opacity) {
        std::string id = nextId();
        // Without gradientUnits, the numbers are fractions of the filled shape's bounding box, so
        // the round gradient stretches to fit rx and ry.
        m_defs << "<radialGradient id=\"" << id << "\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\">";
        writeStops({{0, colour, opacity}, {0.5, colour, opacity * 0.4}, {1, colour, 0}});
        m_defs << "</radialGradient>\n";
        ellipse(cx, cy, rx, ry, "url(#" + id + ")");
    }

    // The fill goes in unescaped: either a colour or the "url(#...)" text from linear() or
    // radial(). The Rgb overloads of the shape calls convert with hex() and forward to the string
    // ones.
    void rect(double x, double y, double w, double h, const std::string& fill, double opacity = 1.0) {
        m_body << "<rect x=\"" << num(x) << "\" y=\"" << num(y) << "\" width=\"" << num(w) << "\" height=\""
               << num(h) << "\" fill=\"" << fill << "\"" << opacityText(opacity) << "/>\n";
    }
    void rect(double x, double y, double w, double h, Rgb fill, double opacity = 1.0) {
        rect(x, y, w, h, hex(fill), opacity);
    }
    void circle(double cx, double cy, double r, const std::string& fill, double opacity = 1.0) {
        m_body << "<circle cx=\"" << num(cx) << "\" cy=\"" << num(cy) << "\" r=\"" << num(r) << "\" fill=\"" << fill
               << "\"" << opacityText(opacity) << "/>\n";
    }
    void circle(double cx, double cy, double r, Rgb fill, double opacity = 1.0) {
        circle(cx, cy, r, hex(fill), opacity);
    }
    void ellipse(double cx, double cy, double rx, double ry, const std::string& fill, double opacity = 1.0) {
        m_body << "<ellipse cx=\"" << num(cx) << "\" cy=\"" << num(cy) << "\" rx=\"" << num(rx) << "\" ry=\""
               << num(ry) << "\" fill=\"" << fill << "\"" << opacityText(opacity) << "/>\n";
    }
    void ellipse(double cx, double cy, double rx, double ry, Rgb fill, double opacity = 1.0) {
        ellipse(cx, cy, rx, ry, hex(fill), opacity);
    }
    void path(const Path& outline, const std::string& fill, double opacity = 1.0) {
        m_body << "<path d=\"" << outline.str() << "\" fill=\"" << fill << "\"" << opacityText(opacity) << "/>\n";
    }
    void path(const Path& outline, Rgb fill, double opacity = 1.0) { path(outline, hex(fill), opacity); }
    // An open line.
    void stroke(const Path& outline, const std::string& colour, double width, double opacity = 1.0) {
        // fill="none" is needed because SVG fills a path with black by default. The width goes
        // through num(), so anything under 0.05 is written as 0 and draws nothing.
        m_body << "<path d=\"" << outline.str() << "\" fill=\"none\" stroke=\"" << colour << "\" stroke-width=\""
               << num(width) << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"" << opacityText(opacity)
               << "/>\n";
    }
    void stroke(const Path& outline, Rgb colour, double width, double opacity = 1.0) {
        stroke(outline, hex(colour), width, opacity);
    }
    void strokeEllipse(double cx, double cy, double rx, double ry, Rgb colour, double width, double opacity = 1.0) {
        m_body << "<ellipse cx=\"" << num(cx) << "\" cy=\"" << num(cy) << "\" rx=\"" << num(rx) << "\" ry=\""
               << num(ry) << "\" fill=\"none\" stroke=\"" << hex(colour) << "\" stroke-width=\"" << num(width)
               << "\"" << opacityText(opacity) << "/>\n";
    }

    // Shapes between begin and end share a transform and an opacity.
    void begin(const std::string& transform, double opacity = 1.0) {
        m_body << "<g";
        if (!transform.empty()) {
            m_body << " transform=\"" << transform << "\"";
        }
        m_body << opacityText(opacity) << ">\n";
    }
    void end() { m_body << "</g>\n"; }

    // Leaves both buffers as they are, so drawing can go on afterwards and a later call returns
    // the longer document.
    std::string str() const {
        std::ostringstream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << m_width << "\" height=\""
            << m_height << "\" viewBox=\"0 0 " << m_width << ' ' << m_height << "\">\n"
            << "<defs>\n"
            << m_defs.str() << "</defs>\n"
            << m_body.str() << "</svg>\n";
        return out.str();
    }

private:
    // Brings its own leading space, so callers append it straight after the last attribute.
    // Near-opaque values give nothing, as SVG's default is 1.
    static std::string opacityText(double opacity) {
        if (opacity >= 0.999) {
            return {};
        }
        return " opacity=\"" + num3(opacity) + "\"";
    }
    // Appends to m_defs, so it must run between writing a gradient's opening and closing tags.
    void writeStops(const std::vector<Stop>& stops) {
        for (const Stop& stop : stops) {
            m_defs << "<stop offset=\"" << num3(stop.offset) << "\" stop-color=\"" << hex(stop.colour) << "\"";
            if (stop.opacity < 0.999) {
                m_defs << " stop-opacity=\"" << num3(stop.opacity) << "\"";
            }
            m_defs << "/>";
        }
    }
    std::string nextId() { return "g" + std::to_string(m_nextId++); }

    int m_width;
    int m_height;
    int m_nextId = 0;
    // Kept apart from the body so that a gradient can be made at any moment, even inside an open
    // group, and still land in the defs ahead of the shapes.
    std::ostringstream m_defs;
    std::ostringstream m_body;
};

} // namespace zd::story_art
