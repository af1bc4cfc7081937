// Makes photo-like 12-megapixel JPEG files for the preview benchmark: a sky
// gradient and a horizon, soft-edged shapes with textured surfaces, fractal
// detail and sensor noise, saved at a phone camera's quality; every fourth
// one is stored sideways with EXIF orientation 6, as a phone held upright
// stores it.
//
//   make_photos <folder> <first> <last> [width height]
//
// makes photo<first>.jpg to photo<last>.jpg (four digits), leaving those
// that are there already.
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kTextureSize = 1024;
constexpr int kCameraQuality = 92;
constexpr int kShapes = 40;

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 16);
    }
    int Between(int low, int high) { return low + static_cast<int>(Next() % static_cast<std::uint32_t>(high - low + 1)); }

private:
    std::uint64_t state_;
};

// Fractal value noise in [-1, 1], tiling, shared by all pictures.
std::vector<float> MakeTexture()
{
    std::vector<float> texture(static_cast<std::size_t>(kTextureSize) * kTextureSize, 0.0f);
    Random random(7);
    float amplitude = 1.0f;
    for (int cells = 8; cells <= 512; cells *= 2, amplitude *= 0.6f) {
        std::vector<float> grid(static_cast<std::size_t>(cells) * cells);
        for (float& value : grid)
            value = static_cast<float>(random.Next() % 2001) / 1000.0f - 1.0f;
        const float cellSize = static_cast<float>(kTextureSize) / cells;
        for (int y = 0; y < kTextureSize; ++y) {
            const float gy = y / cellSize;
            const int y0 = static_cast<int>(gy) % cells, y1 = (y0 + 1) % cells;
            const float fy = gy - std::floor(gy);
            for (int x = 0; x < kTextureSize; ++x) {
                const float gx = x / cellSize;
                const int x0 = static_cast<int>(gx) % cells, x1 = (x0 + 1) % cells;
                const float fx = gx - std::floor(gx);
                const auto at = [&](int cx, int cy) { return grid[static_cast<std::size_t>(cy) * cells + cx]; };
                const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
                const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
                texture[static_cast<std::size_t>(y) * kTextureSize + x] += amplitude * (top + (bottom - top) * fy);
            }
        }
    }
    return texture;
}

unsigned char Clamp(int value) { return static_cast<unsigned char>(std::clamp(value, 0, 255)); }

std::vector<unsigned char> Paint(int width, int height, int seed, const std::vector<float>& texture)
{
    Random random(static_cast<std::uint64_t>(seed));
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    const std::array<int, 3> skyTop{random.Between(40, 90), random.Between(90, 140), random.Between(170, 230)};
    const std::array<int, 3> skyLow{random.Between(170, 230), random.Between(180, 230), random.Between(200, 250)};
    const std::array<int, 3> ground{random.Between(40, 120), random.Between(60, 130), random.Between(20, 80)};
    const double horizon = height * (0.45 + random.Between(0, 20) / 100.0);
    const double wave = random.Between(10, 60), waveLength = random.Between(300, 900);
    const int shiftX = random.Between(0, kTextureSize), shiftY = random.Between(0, kTextureSize);

    for (int y = 0; y < height; ++y) {
        unsigned char* row = &rgb[static_cast<std::size_t>(y) * width * 3];
        const float* textureRow = &texture[static_cast<std::size_t>((y + shiftY) % kTextureSize) * kTextureSize];
        for (int x = 0; x < width; ++x) {
            const double line = horizon + wave * std::sin(x / waveLength);
            const float detail = textureRow[(x + shiftX) % kTextureSize];
            for (int c = 0; c < 3; ++c) {
                int value;
                if (y < line)
                    value = skyTop[c] + (skyLow[c] - skyTop[c]) * y / static_cast<int>(line + 1) +
                            static_cast<int>(6 * detail);
                else
                    value = ground[c] + static_cast<int>(45 * detail);
                row[x * 3 + c] = Clamp(value);
            }
        }
    }

    // Objects: soft-edged ellipses with a textured surface of their own.
    for (int shape = 0; shape < kShapes; ++shape) {
        const int cx = random.Between(0, width), cy = random.Between(static_cast<int>(horizon * 0.6), height);
        const int rx = random.Between(40, width / 6), ry = random.Between(40, height / 6);
        const std::array<int, 3> colour{random.Between(0, 255), random.Between(0, 255), random.Between(0, 255)};
        const int grain = random.Between(1, 4);
        for (int y = std::max(0, cy - ry); y < std::min(height, cy + ry); ++y) {
            const double dy = static_cast<double>(y - cy) / ry;
            const float* textureRow = &texture[static_cast<std::size_t>((y * grain) % kTextureSize) * kTextureSize];
            for (int x = std::max(0, cx - rx); x < std::min(width, cx + rx); ++x) {
                const double dx = static_cast<double>(x - cx) / rx;
                const double distance = dx * dx + dy * dy;
                if (distance >= 1.0)
                    continue;
                const double cover = std::min(1.0, (1.0 - distance) * 12.0);
                const float detail = textureRow[(x * grain) % kTextureSize];
                const double shade = 0.75 + 0.25 * (1.0 - distance);
                unsigned char* pixel = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
                for (int c = 0; c < 3; ++c) {
                    const double surface = colour[c] * shade + 50 * detail;
                    pixel[c] = Clamp(static_cast<int>(pixel[c] + (surface - pixel[c]) * cover));
                }
            }
        }
    }

    // Sensor noise, stronger in the dark as a small sensor's is.
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        const int amplitude = rgb[i] < 80 ? 9 : 6;
        rgb[i] = Clamp(rgb[i] + static_cast<int>(random.Next() % (2 * amplitude + 1)) - amplitude);
    }
    return rgb;
}

// Turns an RGB picture a quarter to the left: stored so, orientation 6 shows it upright.
std::vector<unsigned char> TurnLeft(const std::vector<unsigned char>& rgb, int width, int height)
{
    std::vector<unsigned char> turned(rgb.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                turned[(static_cast<std::size_t>(width - 1 - x) * height + y) * 3 + c] =
                    rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c];
    return turned;
}

void Put16(std::vector<unsigned char>& out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void Put32(std::vector<unsigned char>& out, unsigned value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// An APP1 EXIF segment: orientation in IFD0, DateTimeOriginal in the EXIF IFD.
std::vector<unsigned char> ExifSegment(int orientation, const std::string& taken)
{
    std::vector<unsigned char> tiff{'I', 'I', 42, 0};
    Put32(tiff, 8);
    // IFD0 at 8: two entries, then the next-IFD link.
    Put16(tiff, 2);
    Put16(tiff, 0x0112), Put16(tiff, 3), Put32(tiff, 1), Put16(tiff, static_cast<unsigned>(orientation)), Put16(tiff, 0);
    const unsigned exifIfd = 8 + 2 + 2 * 12 + 4;
    Put16(tiff, 0x8769), Put16(tiff, 4), Put32(tiff, 1), Put32(tiff, exifIfd);
    Put32(tiff, 0);
    // The EXIF IFD: one entry with its text after it.
    Put16(tiff, 1);
    const unsigned text = exifIfd + 2 + 12 + 4;
    Put16(tiff, 0x9003), Put16(tiff, 2), Put32(tiff, static_cast<unsigned>(taken.size() + 1)), Put32(tiff, text);
    Put32(tiff, 0);
    tiff.insert(tiff.end(), taken.begin(), taken.end());
    tiff.push_back(0);

    std::vector<unsigned char> segment{0xFF, 0xE1};
    const std::size_t length = 2 + 6 + tiff.size();
    segment.push_back(static_cast<unsigned char>(length >> 8));
    segment.push_back(static_cast<unsigned char>(length & 0xFF));
    const char header[] = "Exif\0";
    segment.insert(segment.end(), header, header + 6);
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: make_photos <folder> <first> <last> [width height]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int first = std::atoi(argv[2]);
    const int last = std::atoi(argv[3]);
    const int width = argc == 6 ? std::atoi(argv[4]) : 4032;
    const int height = argc == 6 ? std::atoi(argv[5]) : 3024;
    std::filesystem::create_directories(folder);
    const std::vector<float> texture = MakeTexture();
    tjhandle compressor = tjInitCompress();
    for (int i = first - 1; i < last; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "photo%04d.jpg", i + 1);
        if (std::filesystem::exists(folder / name))
            continue;
        std::vector<unsigned char> rgb = Paint(width, height, i + 1, texture);
        const bool sideways = i % 4 == 3;
        int storedWidth = width, storedHeight = height;
        if (sideways) {
            rgb = TurnLeft(rgb, width, height);
            std::swap(storedWidth, storedHeight);
        }
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        if (tjCompress2(compressor, rgb.data(), storedWidth, 0, storedHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                        kCameraQuality, 0) != 0) {
            std::fprintf(stderr, "make_photos: %s\n", tjGetErrorStr2(compressor));
            return 1;
        }
        char taken[32];
        std::snprintf(taken, sizeof taken, "2024:06:%02d 12:%02d:%02d", 1 + i % 28, i / 60 % 60, i % 60);
        const std::vector<unsigned char> exif = ExifSegment(sideways ? 6 : 1, taken);
        // Under a temporary name first: a stopped run leaves no half photo.
        const std::filesystem::path partial = folder / (std::string(name) + ".part");
        std::ofstream out(partial, std::ios::binary);
        out.write(reinterpret_cast<const char*>(jpeg), 2);  // SOI, then EXIF first as cameras write it
        out.write(reinterpret_cast<const char*>(exif.data()), static_cast<std::streamsize>(exif.size()));
        out.write(reinterpret_cast<const char*>(jpeg + 2), static_cast<std::streamsize>(size - 2));
        tjFree(jpeg);
        out.close();
        if (!out) {
            std::fprintf(stderr, "make_photos: cannot write %s\n", name);
            return 1;
        }
        std::filesystem::rename(partial, folder / name);
    }
    tjDestroy(compressor);
    return 0;
}
