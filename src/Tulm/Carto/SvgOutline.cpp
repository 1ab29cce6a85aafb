#include "Tulm/Carto/detail/SvgOutline.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace Tulm::Carto::detail {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Path data and attribute numbers, read in the C locale whatever the process's is.
class Scanner {
public:
    explicit Scanner(std::string_view text) : p(text.data()), end(text.data() + text.size()) {}

    void skipSeparators() {
        while (p < end && (isSpace(*p) || *p == ',')) {
            ++p;
        }
    }
    void skipSpaces() {
        while (p < end && isSpace(*p)) {
            ++p;
        }
    }
    bool atEnd() {
        skipSpaces();
        return p >= end;
    }
    char peek() const { return p < end ? *p : '\0'; }
    char take() { return p < end ? *p++ : '\0'; }
    // Whether a number can start here (after separators).
    bool numberAhead() {
        skipSeparators();
        const char c = peek();
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    }
    bool number(double& value) {
        skipSeparators();
        const char* start = p;
        if (p < end && *p == '+') {
            ++start;
            ++p;
        }
        const auto [next, error] = std::from_chars(start, end, value);
        if (error != std::errc() || !std::isfinite(value)) {
            return false;
        }
        p = next;
        return true;
    }
    // An arc flag: one character, which may stand right before the next number ("a1 1 0 01.5.5").
    bool flag(bool& value) {
        skipSeparators();
        if (p < end && (*p == '0' || *p == '1')) {
            value = *p++ == '1';
            return true;
        }
        return false;
    }
    const char* position() const { return p; }

private:
    const char* p;
    const char* end;
};

// The leading number of a length attribute ("16", "16px", "16.5pt" all give their number); a percentage, or no
// number at all, gives 0.
double leadingLength(const char* text) {
    if (!text) {
        return 0.0;
    }
    Scanner s(text);
    double v = 0.0;
    if (!s.number(v)) {
        return 0.0;
    }
    s.skipSpaces();
    return s.peek() == '%' ? 0.0 : v;
}

class Builder {
public:
    explicit Builder(SvgOutline& out) : out(out) {}

    void moveTo(double x, double y) {
        finish();
        start = {x, y};
        current = start;
        first = out.points.size();
        push(x, y, SvgOutline::ON);
    }
    void lineTo(double x, double y) {
        ensureOpen();
        if (x != current.x || y != current.y) {
            push(x, y, SvgOutline::ON);
        }
        current = {x, y};
    }
    void quadTo(double cx, double cy, double x, double y) {
        ensureOpen();
        push(cx, cy, SvgOutline::CONIC);
        push(x, y, SvgOutline::ON);
        current = {x, y};
    }
    void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
        ensureOpen();
        push(c1x, c1y, SvgOutline::CUBIC);
        push(c2x, c2y, SvgOutline::CUBIC);
        push(x, y, SvgOutline::ON);
        current = {x, y};
    }
    // Endpoint arc (SVG implementation notes, F.6), as cubics of at most a quarter turn. Whatever the numbers, the
    // arc either yields finite points or becomes the line to its end point, as an arc without radius does.
    void arcTo(double rx, double ry, double rotation, bool large, bool sweep, double x, double y) {
        ensureOpen();
        const double x0 = current.x, y0 = current.y;
        if (x == x0 && y == y0) {
            return;
        }
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        if (!(rx > 0.0) || !(ry > 0.0) || !std::isfinite(rx) || !std::isfinite(ry)) {
            lineTo(x, y);
            return;
        }
        // A whole number of turns changes nothing (and any finite angle reduces exactly).
        const double phi = std::fmod(rotation, 360.0) * kPi / 180.0;
        const double cp = std::cos(phi), sp = std::sin(phi);
        // Halved before subtracting, so that end points far apart do not overflow.
        const double dx = x0 / 2.0 - x / 2.0, dy = y0 / 2.0 - y / 2.0;
        const double x1 = cp * dx + sp * dy, y1 = -sp * dx + cp * dy;
        // How far the radii fall short of reaching both end points (above 1: they grow to fit).
        const double reach = std::hypot(x1 / rx, y1 / ry);
        double coef = 0.0;
        if (reach > 1.0) {
            // rx * reach and ry * reach, without the overflow of a reach past the double range (radii of a
            // denormal's size).
            const double ratio = ry / rx;
            rx = std::hypot(x1, y1 / ratio);
            ry = rx * ratio;
        } else {
            // (rx^2 ry^2 - rx^2 y1^2 - ry^2 x1^2) / (rx^2 y1^2 + ry^2 x1^2), divided through by rx^2 ry^2. Radii
            // so much longer than the chord that this underflows put the centre out of reach: the arc is its line.
            const double lambda = reach * reach;
            if (!(lambda > 0.0)) {
                lineTo(x, y);
                return;
            }
            coef = std::sqrt(std::max(0.0, (1.0 - lambda) / lambda));
        }
        if (large == sweep) {
            coef = -coef;
        }
        const double cxp = coef * rx * (y1 / ry), cyp = -coef * ry * (x1 / rx);
        const double cx = cp * cxp - sp * cyp + (x0 / 2.0 + x / 2.0);
        const double cy = sp * cxp + cp * cyp + (y0 / 2.0 + y / 2.0);
        const auto angle = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        };
        const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry, vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
        const double theta = angle(1.0, 0.0, ux, uy);
        double delta = angle(ux, uy, vx, vy);
        if (!sweep && delta > 0.0) {
            delta -= 2.0 * kPi;
        } else if (sweep && delta < 0.0) {
            delta += 2.0 * kPi;
        }
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(rx) || !std::isfinite(ry) ||
            !std::isfinite(theta) || !std::isfinite(delta) || delta == 0.0) {
            lineTo(x, y);
            return;
        }
        // |delta| is at most a whole turn: one to four segments.
        const int segments = std::clamp(int(std::ceil(std::fabs(delta) / (kPi / 2.0) - 1e-9)), 1, 4);
        const double step = delta / segments;
        const double k = 4.0 / 3.0 * std::tan(step / 4.0);
        const auto at = [&](double t, double& px, double& py, double& tx, double& ty) {
            const double ct = std::cos(t), st = std::sin(t);
            px = cx + rx * ct * cp - ry * st * sp;
            py = cy + rx * ct * sp + ry * st * cp;
            tx = -rx * st * cp - ry * ct * sp;
            ty = -rx * st * sp + ry * ct * cp;
        };
        // All of it is worked out before anything is added: a point that overflows turns the arc into its line.
        double controls[4][6];
        double t = theta;
        for (int i = 0; i < segments; ++i) {
            double ax, ay, atx, aty, bx, by, btx, bty;
            at(t, ax, ay, atx, aty);
            at(t + step, bx, by, btx, bty);
            // The ends are the given points exactly: a centre far away would lose them to rounding.
            if (i == 0) {
                ax = x0;
                ay = y0;
            }
            if (i == segments - 1) {
                bx = x;
                by = y;
            }
            double* c = controls[i];
            c[0] = ax + k * atx;
            c[1] = ay + k * aty;
            c[2] = bx - k * btx;
            c[3] = by - k * bty;
            c[4] = bx;
            c[5] = by;
            for (int j = 0; j < 6; ++j) {
                if (!std::isfinite(c[j])) {
                    lineTo(x, y);
                    return;
                }
            }
            t += step;
        }
        for (int i = 0; i < segments; ++i) {
            const double* c = controls[i];
            cubicTo(c[0], c[1], c[2], c[3], c[4], c[5]);
        }
    }
    void close() {
        finish();
        current = start;
    }
    // Ends the contour in progress: a last point that repeats the first goes (the contour closes by itself), and
    // a contour with no area to enclose (fewer than three points) is dropped.
    void finish() {
        if (first == NONE) {
            return;
        }
        size_t n = out.points.size() - first;
        if (n >= 2 && out.tags.back() == SvgOutline::ON && out.points.back().x == out.points[first].x &&
            out.points.back().y == out.points[first].y) {
            out.points.pop_back();
            out.tags.pop_back();
            --n;
        }
        if (n < 3) {
            out.points.resize(first);
            out.tags.resize(first);
        } else {
            out.contourEnds.push_back(uint32_t(out.points.size() - 1));
        }
        first = NONE;
    }
    SvgOutline::Point current;

private:
    static constexpr size_t NONE = size_t(-1);
    // Drawing after a close (or before any move) starts a new contour at the current point.
    void ensureOpen() {
        if (first == NONE) {
            moveTo(current.x, current.y);
        }
    }
    void push(double x, double y, uint8_t tag) {
        out.points.push_back({x, y});
        out.tags.push_back(tag);
    }

    SvgOutline& out;
    SvgOutline::Point start;
    size_t first = NONE;
};

const tinyxml2::XMLElement* lastChild(const tinyxml2::XMLElement* parent, const char* name) {
    const tinyxml2::XMLElement* last = nullptr;
    for (const auto* e = parent->FirstChildElement(name); e; e = e->NextSiblingElement(name)) {
        last = e;
    }
    return last;
}

} // namespace

bool SvgOutline::parsePathData(std::string_view d) {
    Builder b(*this);
    Scanner s(d);
    char command = 0;
    // The previous segment's last control point, for the smooth forms.
    Point control;
    char previous = 0;
    while (!s.atEnd()) {
        if (!s.numberAhead()) {
            command = s.take();
        } else if (command == 0) {
            break;
        }
        const bool relative = command >= 'a' && command <= 'z';
        const char upper = relative ? char(command - 32) : command;
        const double ox = relative ? b.current.x : 0.0, oy = relative ? b.current.y : 0.0;
        double v[7];
        const auto numbers = [&](int n) {
            for (int i = 0; i < n; ++i) {
                if (!s.number(v[i])) {
                    return false;
                }
            }
            return true;
        };
        bool ok = true;
        switch (upper) {
        case 'M':
            if ((ok = numbers(2))) {
                b.moveTo(ox + v[0], oy + v[1]);
                // Further pairs are lines.
                command = relative ? 'l' : 'L';
            }
            break;
        case 'L':
            if ((ok = numbers(2))) {
                b.lineTo(ox + v[0], oy + v[1]);
            }
            break;
        case 'H':
            if ((ok = numbers(1))) {
                b.lineTo(ox + v[0], b.current.y);
            }
            break;
        case 'V':
            if ((ok = numbers(1))) {
                b.lineTo(b.current.x, oy + v[0]);
            }
            break;
        case 'C':
            if ((ok = numbers(6))) {
                b.cubicTo(ox + v[0], oy + v[1], ox + v[2], oy + v[3], ox + v[4], oy + v[5]);
                control = {ox + v[2], oy + v[3]};
            }
            break;
        case 'S':
            if ((ok = numbers(4))) {
                Point c1 = b.current;
                if (previous == 'C' || previous == 'S') {
                    c1 = {2 * b.current.x - control.x, 2 * b.current.y - control.y};
                }
                b.cubicTo(c1.x, c1.y, ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
                control = {ox + v[0], oy + v[1]};
            }
            break;
        case 'Q':
            if ((ok = numbers(4))) {
                b.quadTo(ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
                control = {ox + v[0], oy + v[1]};
            }
            break;
        case 'T':
            if ((ok = numbers(2))) {
                Point c = b.current;
                if (previous == 'Q' || previous == 'T') {
                    c = {2 * b.current.x - control.x, 2 * b.current.y - control.y};
                }
                b.quadTo(c.x, c.y, ox + v[0], oy + v[1]);
                control = c;
            }
            break;
        case 'A': {
            bool large = false, sweep = false;
            ok = numbers(3) && s.flag(large) && s.flag(sweep) && s.number(v[3]) && s.number(v[4]);
            if (ok) {
                b.arcTo(v[0], v[1], v[2], large, sweep, ox + v[3], oy + v[4]);
            }
            break;
        }
        case 'Z':
            b.close();
            // A number after Z is an error.
            if (s.numberAhead()) {
                ok = false;
            }
            break;
        default:
            ok = false;
        }
        if (!ok) {
            break;
        }
        previous = upper;
    }
    b.finish();
    return !contourEnds.empty();
}

bool SvgOutline::import(std::string_view svg) {
    points.clear();
    tags.clear();
    contourEnds.clear();
    width = height = 0.0;
    evenOdd = false;

    tinyxml2::XMLDocument document;
    if (document.Parse(svg.data(), svg.size()) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root || std::strcmp(root->Name(), "svg") != 0) {
        return false;
    }
    const tinyxml2::XMLElement* path = lastChild(root, "path");
    if (!path) {
        if (const tinyxml2::XMLElement* group = lastChild(root, "g")) {
            path = lastChild(group, "path");
        }
    }
    if (!path) {
        return false;
    }
    width = leadingLength(root->Attribute("width"));
    height = leadingLength(root->Attribute("height"));
    if (width <= 0.0 && height <= 0.0) {
        if (const char* box = root->Attribute("viewBox")) {
            Scanner s(box);
            double v[4];
            if (s.number(v[0]) && s.number(v[1]) && s.number(v[2]) && s.number(v[3])) {
                width = v[2];
                height = v[3];
            }
        }
    }
    if (!(width > 0.0) || !(height > 0.0)) {
        return false;
    }
    const char* rule = path->Attribute("fill-rule");
    evenOdd = rule && std::strcmp(rule, "evenodd") == 0;
    const char* d = path->Attribute("d");
    return d && parsePathData(d);
}

} // namespace Tulm::Carto::detail
