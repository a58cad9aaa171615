#include "decor_textures.h"

#include "image.h"
#include "noise.h"
#include "rng.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

struct Leaf {
    glm::dvec2 base;  // texture units, y down
    glm::dvec2 dir;   // unit, from base to tip
    double length;
    double halfWidth;
    glm::dvec3 color;  // sRGB-encoded
};

// Layers of the foliage card while it is painted: colour, coverage, height and occlusion.
struct Card {
    int size;
    Image color, height, occlusion;
    explicit Card(int n) : size(n), color(n, n, 4), height(n, n, 1), occlusion(n, n, 1) {}
};

// Paints one leaf over what is there: a pointed blade, widest below its middle, with a domed
// surface, a grooved midrib and faint side veins.
void paintLeaf(Card& card, const Leaf& leaf, double layer) {
    const int n = card.size;
    glm::dvec2 perp(-leaf.dir.y, leaf.dir.x);
    glm::dvec2 tip = leaf.base + leaf.dir * leaf.length;
    glm::dvec2 lo = glm::min(leaf.base, tip) - glm::dvec2(leaf.halfWidth), hi = glm::max(leaf.base, tip) + glm::dvec2(leaf.halfWidth);
    int x0 = std::max(0, static_cast<int>(lo.x * n) - 1), x1 = std::min(n - 1, static_cast<int>(hi.x * n) + 1);
    int y0 = std::max(0, static_cast<int>(lo.y * n) - 1), y1 = std::min(n - 1, static_cast<int>(hi.y * n) + 1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            glm::dvec2 p((x + 0.5) / n, (y + 0.5) / n);
            double s = glm::dot(p - leaf.base, leaf.dir) / leaf.length;
            if (s <= 0.0 || s >= 1.0) continue;
            double t = glm::dot(p - leaf.base, perp) / leaf.halfWidth;
            double w = std::pow(std::sin(kPi * std::pow(s, 0.8)), 0.75);
            double coverage = std::clamp((w - std::fabs(t)) * leaf.halfWidth * n + 0.5, 0.0, 1.0);
            if (coverage <= 0.0) continue;
            double across = std::fabs(t) / std::max(w, 1e-3);
            double midrib = std::exp(-std::pow(t / 0.1, 2.0));
            double veins = 0.5 + 0.5 * std::sin((s * 9.0 - across * 2.5) * kTwoPi);
            glm::dvec3 c = leaf.color * (0.78 + 0.3 * s) * (1.0 - 0.08 * veins * (1.0 - midrib));
            c = glm::mix(c, glm::dvec3(0.55, 0.65, 0.35), 0.35 * midrib);
            double h = layer + 0.25 * (1.0 - across * across) - 0.06 * midrib + 0.02 * veins;
            double a = card.color.at(x, y, 3);
            for (int k = 0; k < 3; ++k)
                card.color.at(x, y, k) = static_cast<float>(glm::mix(static_cast<double>(card.color.at(x, y, k)), c[k], coverage));
            card.color.at(x, y, 3) = static_cast<float>(a + coverage * (1.0 - a));
            card.height.at(x, y, 0) = static_cast<float>(mix(card.height.at(x, y, 0), h, coverage));
            // Darker where a leaf joins its stem, among the others.
            card.occlusion.at(x, y, 0) = static_cast<float>(mix(card.occlusion.at(x, y, 0), 0.7 + 0.3 * s, coverage));
        }
    }
}

void paintStem(Card& card, glm::dvec2 from, glm::dvec2 to, double halfWidth) {
    Leaf stem{from, glm::normalize(to - from), glm::length(to - from), halfWidth, {0.24, 0.30, 0.12}};
    // A stem is a very narrow leaf; its shape tapers at both ends, which reads well enough.
    paintLeaf(card, stem, 0.2);
}

// A leafy shrub on a card: stems fanning out from the bottom centre, each with alternating leaves
// and one at its tip. Everything stays inside the card so its edges are fully transparent.
Card foliageCard(int n) {
    Card card(n);
    // Transparent texels carry a dark leaf green so filtering does not fringe the cut-out edge.
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            card.color.at(x, y, 0) = 0.14f;
            card.color.at(x, y, 1) = 0.26f;
            card.color.at(x, y, 2) = 0.09f;
            card.height.at(x, y, 0) = 0.0f;
            card.occlusion.at(x, y, 0) = 1.0f;
        }
    }
    static const glm::dvec3 greens[] = {{0.16, 0.36, 0.10}, {0.22, 0.42, 0.12}, {0.12, 0.30, 0.09}, {0.28, 0.45, 0.15}};
    Rng rng(401u);
    const glm::dvec2 root(0.5, 0.97);
    const int stems = 13;
    for (int i = 0; i < stems; ++i) {
        double angle = (-1.0 + 2.0 * (i + 0.5) / stems) * 1.05 + rng.range(-0.08, 0.08);
        double bend = angle * 0.35;  // stems droop outwards as they grow
        double reach = rng.range(0.55, 0.85) * (1.0 - 0.3 * std::fabs(angle));
        glm::dvec2 p = root;
        const int segments = 8;
        std::vector<glm::dvec2> points{p};
        for (int k = 1; k <= segments; ++k) {
            double a = angle + bend * k / segments;
            p += glm::dvec2(std::sin(a), -std::cos(a)) * (reach / segments);
            points.push_back(p);
        }
        for (int k = 0; k < segments; ++k) paintStem(card, points[k], points[k + 1], 0.004);
        double layer = 0.3 + 0.5 * rng.uniform();
        for (int k = 2; k <= segments; ++k) {
            glm::dvec2 along = glm::normalize(points[k] - points[k - 1]);
            // Alternate leaves, and now and then an opposite pair; one leaf at the tip.
            double side = (k % 2 == 0) ? 1.0 : -1.0;
            bool pair = k < segments && rng.uniform() < 0.5;
            for (int leafIndex = 0; leafIndex < (pair ? 2 : 1); ++leafIndex) {
                double spread = (k == segments) ? 0.0 : (leafIndex ? -side : side) * rng.range(0.6, 1.1);
                glm::dvec2 dir(along.x * std::cos(spread) - along.y * std::sin(spread),
                               along.x * std::sin(spread) + along.y * std::cos(spread));
                double length = rng.range(0.10, 0.16) * (1.0 - 0.25 * k / segments);
                Leaf leaf{points[k], dir, length, length * rng.range(0.22, 0.3),
                          greens[rng.next() % 4u] * rng.range(0.85, 1.1)};
                glm::dvec2 tip = leaf.base + leaf.dir * leaf.length;
                if (std::min(tip.x, tip.y) < 0.03 || std::max(tip.x, tip.y) > 0.97) continue;
                paintLeaf(card, leaf, layer + 0.02 * k);
            }
        }
    }
    // The heart of the shrub, near its root, is darker.
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double dx = (x + 0.5) / n - root.x, dy = (y + 0.5) / n - root.y;
            double heart = std::exp(-(dx * dx + dy * dy) / 0.08);
            card.occlusion.at(x, y, 0) *= static_cast<float>(1.0 - 0.5 * heart);
        }
    }
    return card;
}

// The lantern chimney's glow: u runs round the glass, v from top to bottom. Warm, brightest at the
// height of the flame, with fluted ribs and a little frost.
Image lanternGlow(int n) {
    Image glow(n, n, 3);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double u = (x + 0.5) / n, v = (y + 0.5) / n;
            double flame = 0.45 + 0.55 * std::exp(-std::pow((v - 0.55) / 0.22, 2.0));
            double ribs = 0.9 + 0.1 * std::cos(u * 16.0 * kTwoPi);
            double frost = 0.95 + 0.05 * fbm(u, v, 16, 3, 411u);
            double b = flame * ribs * frost;
            glow.at(x, y, 0) = static_cast<float>(clamp01(1.0 * b));
            glow.at(x, y, 1) = static_cast<float>(clamp01(0.66 * b));
            glow.at(x, y, 2) = static_cast<float>(clamp01(0.34 * b));
        }
    }
    return glow;
}

} // namespace

bool writeDecorTextures(const std::string& modelDir, std::vector<TextureSetFiles>& sets) {
    const int n = 512;
    Card card = foliageCard(n);
    Image metalRough(n, n, 3);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            metalRough.at(x, y, 0) = 1.0f;
            metalRough.at(x, y, 1) = 0.55f + 0.1f * card.height.at(x, y, 0);
            metalRough.at(x, y, 2) = 0.0f;
        }
    }
    TextureSetFiles foliage;
    foliage.name = "foliage";
    foliage.color = "textures/foliage_basecolor.png";
    foliage.metalRough = "textures/foliage_metalrough.png";
    foliage.occlusion = "textures/foliage_occlusion.png";
    foliage.normal = "textures/foliage_normal.png";
    TextureSetFiles glass;
    glass.name = "lantern_glass";
    glass.emissive = "textures/lantern_glass_emissive.png";
    bool ok = writePng(modelDir + "/" + foliage.color, card.color) &&
              writePng(modelDir + "/" + foliage.metalRough, metalRough) &&
              writePng(modelDir + "/" + foliage.occlusion, card.occlusion) &&
              writePng(modelDir + "/" + foliage.normal, normalMapFromHeight(card.height, 6.0)) &&
              writePng(modelDir + "/" + glass.emissive, lanternGlow(256));
    if (!ok) {
        std::printf("cannot write the foliage and lantern textures\n");
        return false;
    }
    sets.push_back(foliage);
    sets.push_back(glass);
    return true;
}

} // namespace assetgen
