#include "environments.h"

#include "noise.h"
#include "rng.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Rgb = glm::dvec3;

glm::dvec3 fromAngles(double azimuth, double elevation) {
    return {std::cos(elevation) * std::cos(azimuth), std::sin(elevation), std::cos(elevation) * std::sin(azimuth)};
}

double radians(double degrees) { return degrees * kPi / 180.0; }

// Angle between two unit vectors, accurate for small angles too.
double angleBetween(glm::dvec3 a, glm::dvec3 b) { return 2.0 * std::asin(std::min(1.0, glm::length(a - b) * 0.5)); }

// The moon hangs low in the east (towards +X, a little towards +Z), where the camera looks as it
// glides over the water to the gem and as it circles the gem.
const glm::dvec3 kMoonDirection = fromAngles(radians(12.0), radians(14.0));
constexpr double kMoonRadius = 0.022;  // radians: drawn larger than the real moon so it reads on screen
const Rgb kMoonColor{0.98, 0.96, 0.90};
constexpr double kMoonRadiance = 9.0;

// Warm light of towns beyond the hills, by azimuth: broad lobes of sodium-orange glow.
struct CityGlow {
    double azimuth;  // radians
    double width;    // radians
    double strength;
    Rgb color;
};
const CityGlow kCities[] = {
    {radians(70.0), radians(30.0), 0.055, {1.0, 0.58, 0.28}},
    {radians(160.0), radians(20.0), 0.030, {1.0, 0.70, 0.45}},
    {radians(-60.0), radians(16.0), 0.016, {0.95, 0.78, 0.62}},
};

double wrapAngle(double a) {
    while (a > kPi) a -= kTwoPi;
    while (a < -kPi) a += kTwoPi;
    return a;
}

// Glow of the towns along the horizon at this azimuth, before the falloff with height.
Rgb cityGlow(double azimuth) {
    Rgb sum(0.0);
    for (const CityGlow& c : kCities) {
        double d = wrapAngle(azimuth - c.azimuth) / c.width;
        sum += c.color * (c.strength * std::exp(-d * d));
    }
    return sum;
}

// Elevation of the dark hills' ridge line at this azimuth, in radians (about 0.4 to 4 degrees).
double ridgeElevation(double azimuth) {
    double u = azimuth / kTwoPi + 0.5;
    double n = 0.5 + 0.5 * fbm(u, 0.5, 10, 5, 301u);
    return radians(0.4 + 3.6 * n * n);
}

// The milky band: a great circle tilted against the horizon, mottled and split by a dust lane.
const glm::dvec3 kBandPole = glm::normalize(glm::dvec3(0.45, 0.55, -0.70));
const glm::dvec3 kBandAxisA = glm::normalize(glm::cross(kBandPole, glm::dvec3(0.0, 1.0, 0.0)));
const glm::dvec3 kBandAxisB = glm::cross(kBandPole, kBandAxisA);

Rgb milkyBand(glm::dvec3 d) {
    double across = std::asin(std::clamp(glm::dot(d, kBandPole), -1.0, 1.0));
    double along = std::atan2(glm::dot(d, kBandAxisB), glm::dot(d, kBandAxisA)) / kTwoPi + 0.5;
    double v = 0.5 + across / kPi;
    double core = std::exp(-std::pow(across / 0.17, 2.0));
    if (core < 1e-4) return Rgb(0.0);
    double mottle = 0.55 + 0.45 * fbm(along, v, 16, 5, 311u);
    double lane = std::exp(-std::pow((across - 0.015 - 0.02 * fbm(along, v, 8, 3, 312u)) / 0.028, 2.0));
    double dust = 1.0 - 0.7 * lane * (0.6 + 0.4 * fbm(along, v, 24, 3, 313u));
    double brightness = std::max(0.0, core * mottle * dust) * (0.7 + 0.3 * std::sin(along * kTwoPi * 2.0 + 1.0));
    return Rgb(0.0095, 0.0100, 0.0125) * brightness;
}

// How much of the sky's own light survives the air along the line of sight: little at the horizon.
double extinction(double elevation) { return 0.15 + 0.85 * smoothstep(-0.01, 0.25, elevation); }

// Sky light in a direction, without stars and without the moon's disc.
Rgb skyLight(glm::dvec3 d, double azimuth, double elevation) {
    double up = std::max(elevation, 0.0);
    Rgb zenith{0.0016, 0.0027, 0.0075}, horizon{0.0065, 0.0080, 0.0125};
    Rgb sky = glm::mix(zenith, horizon, std::exp(-up / 0.3));
    sky += cityGlow(azimuth) * (std::exp(-up / 0.06) + 0.25 * std::exp(-up / 0.3));
    sky += milkyBand(d) * extinction(elevation);
    double a = angleBetween(d, kMoonDirection);
    Rgb moonGlow{0.85, 0.92, 1.0};
    sky += moonGlow * (0.30 * std::exp(-a / 0.018) + 0.045 * std::exp(-a / 0.11) + 0.008 * std::exp(-a / 0.5));
    return sky;
}

// The hills and the dark land below them, faintly lit by the towns. Smooth, so the lower half
// of the file stays small.
Rgb landLight(double azimuth, double elevation) {
    Rgb land = Rgb(0.0024, 0.0023, 0.0025) * (1.0 - 0.3 * smoothstep(0.0, -0.5, elevation));
    return land + cityGlow(azimuth) * 0.05 * std::exp(std::min(elevation, 0.0) / 0.05);
}

// The moon's disc with darker seas and a darkened limb; `a` is the angle from its centre.
Rgb moonDisc(glm::dvec3 d, double a) {
    glm::dvec3 right = glm::normalize(glm::cross(kMoonDirection, glm::dvec3(0.0, 1.0, 0.0)));
    glm::dvec3 up = glm::cross(right, kMoonDirection);
    double sx = glm::dot(d, right) / kMoonRadius, sy = glm::dot(d, up) / kMoonRadius;
    double r = std::min(1.0, a / kMoonRadius);
    double limb = 0.72 + 0.28 * std::sqrt(1.0 - r * r);
    double seas = smoothstep(-0.1, 0.35, fbm(0.3 + 0.2 * sx, 0.3 + 0.2 * sy, 4, 4, 331u));
    double craters = 0.06 * fbm(0.3 + 0.2 * sx, 0.3 + 0.2 * sy, 16, 3, 332u);
    return kMoonColor * (kMoonRadiance * limb * (1.0 - 0.4 * seas + craters));
}

// Adds a round spot of `peak` radiance with the given angular radius (standard deviation, in
// equator pixels); columns stretch towards the poles, so the footprint widens by 1 / cos.
void splat(Image& image, glm::dvec3 d, Rgb radiance, double sigma) {
    int w = image.width, h = image.height;
    double elevation = std::asin(std::clamp(d.y, -1.0, 1.0));
    double cx = (std::atan2(d.x, -d.z) / kTwoPi + 0.5) * w - 0.5;
    double cy = (0.5 - elevation / kPi) * h - 0.5;
    double stretch = 1.0 / std::max(std::cos(elevation), 0.05);
    int ry = static_cast<int>(std::ceil(3.0 * sigma)), rx = static_cast<int>(std::ceil(3.0 * sigma * stretch));
    int x0 = static_cast<int>(std::floor(cx)), y0 = static_cast<int>(std::floor(cy));
    for (int y = y0 - ry; y <= y0 + ry + 1; ++y) {
        if (y < 0 || y >= h) continue;
        double dy = y - cy;
        for (int x = x0 - rx; x <= x0 + rx + 1; ++x) {
            double dx = (x - cx) / stretch;
            double f = std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma));
            if (f < 0.01) continue;
            int wx = ((x % w) + w) % w;
            for (int c = 0; c < 3; ++c) image.at(wx, y, c) += static_cast<float>(radiance[c] * f);
        }
    }
}

Rgb starColor(double pick) {
    // Blue-white, white, yellow-white, orange and red giants, roughly as the eye sees them.
    if (pick < 0.15) return {0.72, 0.82, 1.0};
    if (pick < 0.50) return {0.95, 0.97, 1.0};
    if (pick < 0.80) return {1.0, 0.93, 0.80};
    if (pick < 0.95) return {1.0, 0.78, 0.56};
    return {1.0, 0.62, 0.46};
}

void addStars(Image& image) {
    Rng rng(341u);
    const int count = 14000;
    for (int i = 0; i < count; ++i) {
        double y = rng.range(-1.0, 1.0);
        double azimuth = rng.range(-kPi, kPi);
        double pick = rng.uniform(), faint = std::max(rng.uniform(), 1e-4), colorPick = rng.uniform();
        double elevation = std::asin(y);
        if (elevation < ridgeElevation(azimuth)) continue;
        glm::dvec3 d = fromAngles(azimuth, elevation);
        // Few bright stars, many faint ones.
        double peak = std::min(4.0, 0.012 / std::pow(faint, 0.9));
        double moonAngle = angleBetween(d, kMoonDirection);
        if (moonAngle < kMoonRadius * 1.2) continue;
        double visibility = smoothstep(0.0, 0.12, elevation) * (1.0 - 0.85 * std::exp(-moonAngle / 0.12));
        // Low stars redden in the thick air.
        Rgb color = glm::mix(starColor(colorPick), Rgb(1.0, 0.72, 0.5), 1.0 - smoothstep(0.0, 0.2, elevation));
        double sigma = 0.36 + 0.08 * std::log10(1.0 + peak * 10.0) + 0.02 * pick;
        splat(image, d, color * (peak * visibility), sigma);
    }
}

// Lights of distant towns: small warm points on the hillsides under the brightest glow.
void addTownLights(Image& image) {
    Rng rng(351u);
    for (const CityGlow& c : kCities) {
        int count = static_cast<int>(c.strength * 6000.0);
        for (int i = 0; i < count; ++i) {
            double azimuth = c.azimuth + c.width * 0.6 * (rng.uniform() + rng.uniform() + rng.uniform() - 1.5);
            double top = ridgeElevation(azimuth) - radians(0.12);
            double elevation = top - radians(1.4) * std::pow(rng.uniform(), 1.5);
            double warm = rng.uniform();
            Rgb color = warm < 0.7 ? Rgb(1.0, 0.66, 0.32) : (warm < 0.9 ? Rgb(1.0, 0.88, 0.7) : Rgb(0.8, 0.9, 1.0));
            double peak = 0.04 + 0.5 * std::pow(rng.uniform(), 4.0);
            splat(image, fromAngles(azimuth, elevation), color * peak, 0.35);
        }
    }
}

Image render(int width, int height, const std::function<Rgb(glm::dvec3, double, double)>& shade) {
    Image image(width, height, 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            glm::dvec3 d = equirectDirection(x, y, width, height);
            double azimuth = std::atan2(d.z, d.x), elevation = std::asin(std::clamp(d.y, -1.0, 1.0));
            Rgb c = shade(d, azimuth, elevation);
            for (int k = 0; k < 3; ++k) image.at(x, y, k) = static_cast<float>(c[k]);
        }
    }
    return image;
}

// A soft-edged rectangular light panel facing `centre`, `halfWidth` by `halfHeight` on the plane
// one unit away; brightest in the middle like a diffuser.
double panel(glm::dvec3 d, glm::dvec3 centre, glm::dvec3 upHint, double halfWidth, double halfHeight) {
    double facing = glm::dot(d, centre);
    if (facing <= 0.0) return 0.0;
    glm::dvec3 right = glm::normalize(glm::cross(centre, upHint));
    glm::dvec3 up = glm::cross(right, centre);
    glm::dvec3 p = d / facing;
    double x = glm::dot(p, right) / halfWidth, y = glm::dot(p, up) / halfHeight;
    const double soft = 0.25;
    double mask = smoothstep(1.0 + soft, 1.0 - soft, std::fabs(x)) * smoothstep(1.0 + soft, 1.0 - soft, std::fabs(y));
    return mask * (0.85 + 0.15 * (1.0 - std::min(1.0, 0.5 * (x * x + y * y))));
}

} // namespace

glm::dvec3 equirectDirection(int x, int y, int width, int height) {
    double turn = kTwoPi * ((x + 0.5) / width - 0.5);  // from -Z towards +X
    double elevation = kPi * (0.5 - (y + 0.5) / height);
    return {std::cos(elevation) * std::sin(turn), std::sin(elevation), -std::cos(elevation) * std::cos(turn)};
}

Image nightSky(int width, int height) {
    const double pixelAngle = kPi / height;
    Image image = render(width, height, [&](glm::dvec3 d, double azimuth, double elevation) {
        double ridge = ridgeElevation(azimuth);
        // Anti-aliased ridge line and moon edge: coverage over one pixel.
        double skyShare = smoothstep(ridge - 0.5 * pixelAngle, ridge + 0.5 * pixelAngle, elevation);
        Rgb c = glm::mix(landLight(azimuth, elevation), skyLight(d, azimuth, elevation), skyShare);
        double a = angleBetween(d, kMoonDirection);
        if (a < kMoonRadius + pixelAngle) {
            double disc = smoothstep(kMoonRadius + 0.5 * pixelAngle, kMoonRadius - 0.5 * pixelAngle, a);
            c = glm::mix(c, moonDisc(d, a) + c, disc);
        }
        return c;
    });
    addStars(image);
    addTownLights(image);
    return image;
}

Image studio(int width, int height) {
    const glm::dvec3 worldUp(0.0, 1.0, 0.0);
    return render(width, height, [&](glm::dvec3 d, double azimuth, double elevation) {
        (void)azimuth;
        // Walls from a light grey ceiling to a mid grey horizon; a darker floor below.
        double walls = glm::mix(0.40, 0.58, std::sin(std::max(elevation, 0.0)));
        double floor = glm::mix(0.22, 0.14, std::sin(std::max(-elevation, 0.0)));
        double grey = glm::mix(floor, walls, smoothstep(-0.04, 0.04, elevation));
        double light = 0.0;
        light += 6.0 * panel(d, worldUp, glm::dvec3(0.0, 0.0, -1.0), 0.55, 0.35);
        light += 3.5 * panel(d, fromAngles(radians(-45.0), radians(22.0)), worldUp, 0.3, 0.55);
        light += 1.6 * panel(d, fromAngles(radians(135.0), radians(15.0)), worldUp, 0.35, 0.55);
        light += 2.4 * panel(d, fromAngles(radians(-160.0), radians(35.0)), worldUp, 0.15, 0.45);
        return Rgb(grey + light);
    });
}

bool writeEnvironments(const std::string& dir) {
    bool ok = writeHdr(dir + "/night_sky.hdr", nightSky(2048, 1024)) && writeHdr(dir + "/studio.hdr", studio(512, 256));
    if (!ok) std::printf("cannot write the environments into %s\n", dir.c_str());
    return ok;
}

} // namespace assetgen
