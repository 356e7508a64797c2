#include "pictures.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "formats/picture/picture.h"
#include "gfxpak/shpi_image.h"
#include "gfxpak/shpi_layout.h"
#include "gfxpak/shpi_mipmaps.h"
#include "gfxpak/shpi_palette.h"
#include "gfxpak/shpi_writer.h"
#include "platform/bytes.h"

namespace gamefolder::pictures {

namespace {

using formats::picture::Colour;
using formats::picture::Picture;

constexpr char kDirectoryId[] = "GIMX";  // the label gfxpak's listing shows for these packs' images
// The directory ID of the game's own texture packs, not one of the older IDs
// gfxpak's listing knows: their images are found by their record types alone.
constexpr char kTextureDirectoryId[] = "G354";

// A 6 x 6 x 6 colour cube, then a grey ramp: whatever a modder paints finds a
// near colour when gfxpak maps a changed picture back onto it. Every 8-bit
// drawing below uses colours of the cube only, so each lands on its own index.
constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51;
constexpr int kCubeColours = kCubeLevels * kCubeLevels * kCubeLevels;

uint8_t CubeIndex(int red, int green, int blue) {
  return static_cast<uint8_t>((red * kCubeLevels + green) * kCubeLevels + blue);
}

std::vector<Colour> TeamPalette() {
  std::vector<Colour> palette(256);
  for (int i = 0; i < kCubeColours; ++i) {
    const int blue = i % kCubeLevels;
    const int green = i / kCubeLevels % kCubeLevels;
    const int red = i / (kCubeLevels * kCubeLevels);
    palette[i] = Colour{static_cast<uint8_t>(red * kCubeStep), static_cast<uint8_t>(green * kCubeStep),
                        static_cast<uint8_t>(blue * kCubeStep), 255};
  }
  constexpr int kGreys = 256 - kCubeColours;
  for (int i = 0; i < kGreys; ++i) {
    const auto v = static_cast<uint8_t>(i * 255 / (kGreys - 1));
    palette[kCubeColours + i] = Colour{v, v, v, 255};
  }
  return palette;
}

struct Box {
  int left, top, right, bottom;  // right and bottom excluded
  bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// ---------------------------------------------------------------------------
// The sample pictures, as they have always been drawn.

// A red jersey seen from the front on a pale blue ground: sleeves spread wide,
// white bands at the cuffs and above the hem, a navy collar.
Picture HomeJersey() {
  constexpr int kSide = 64;
  const uint8_t ground = CubeIndex(4, 4, 5);
  const uint8_t red = CubeIndex(5, 0, 0);
  const uint8_t white = CubeIndex(5, 5, 5);
  const uint8_t navy = CubeIndex(0, 0, 2);
  const Box sleeves{1, 4, 63, 28};
  const Box body{12, 4, 52, 62};
  const Box cuffs[] = {{1, 4, 6, 28}, {58, 4, 63, 28}};
  const Box bands[] = {{12, 46, 52, 50}, {12, 54, 52, 58}};
  const Box collar{26, 4, 38, 8};
  Picture picture;
  picture.width = kSide;
  picture.height = kSide;
  picture.palette = TeamPalette();
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint8_t index = ground;
      if (sleeves.Holds(x, y) || body.Holds(x, y)) index = red;
      for (const Box& b : cuffs) index = b.Holds(x, y) ? white : index;
      for (const Box& b : bands) index = b.Holds(x, y) ? white : index;
      if (collar.Holds(x, y)) index = navy;
      picture.pixels.push_back(index);
    }
  }
  return picture;
}

// A picture of 32 x 32 with a round outline: `inside(x, y, d2)` paints within a
// circle of radius 15 about the centre (d2: four times the square of the distance
// from it), a band of half opacity rounds the edge, and the corners are clear.
template <typename Paint>
Picture RoundPicture(Paint inside) {
  constexpr int kSide = 32;
  Picture picture;
  picture.width = kSide;
  picture.height = kSide;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // In half pixels, so that the centre between the middle four lies on whole numbers.
      const int dx = 2 * x - (kSide - 1);
      const int dy = 2 * y - (kSide - 1);
      const int d2 = dx * dx + dy * dy;
      Colour c{0, 0, 0, 0};
      if (d2 <= 32 * 32) {
        c = inside(x, y, d2);
        if (d2 > 30 * 30) c.a = 128;
      }
      picture.pixels.insert(picture.pixels.end(), {c.r, c.g, c.b});
      picture.alpha.push_back(c.a);
    }
  }
  return picture;
}

// A puck from above: black with a grey rim.
Picture Puck() {
  return RoundPicture([](int, int, int d2) {
    return d2 > 26 * 26 ? Colour{72, 72, 76, 255} : Colour{16, 16, 20, 255};
  });
}

// A white "H" on a navy badge with a gold ring.
Picture SampleLogo() {
  const Box strokes[] = {{9, 8, 13, 24}, {19, 8, 23, 24}, {13, 14, 19, 18}};
  return RoundPicture([&](int x, int y, int d2) {
    if (d2 > 26 * 26) return Colour{230, 180, 30, 255};
    for (const Box& b : strokes) {
      if (b.Holds(x, y)) return Colour{255, 255, 255, 255};
    }
    return Colour{20, 40, 120, 255};
  });
}

// ---------------------------------------------------------------------------
// Drawing.

// Colours of the cube, by level (0 to 5) of red, green and blue.
constexpr Colour Cube(int red, int green, int blue) {
  return Colour{static_cast<uint8_t>(red * kCubeStep), static_cast<uint8_t>(green * kCubeStep),
                static_cast<uint8_t>(blue * kCubeStep), 255};
}
constexpr Colour kClear{0, 0, 0, 0};
constexpr Colour kWhite = Cube(5, 5, 5);
constexpr Colour kBlack = Cube(0, 0, 0);

// Glyphs of 5 x 7 pixels, a row a byte, bit 4 the leftmost pixel.
using Glyph = std::array<uint8_t, 7>;

const Glyph* GlyphOf(char c) {
  static const Glyph kDigits[10] = {
      {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
      {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
      {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
      {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
      {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
  };
  static const Glyph kLetters[26] = {
      {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
      {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},
      {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
      {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
      {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},
      {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
      {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},
      {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
      {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
      {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
      {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},
      {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},
      {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},
  };
  if (c >= '0' && c <= '9') return &kDigits[c - '0'];
  if (c >= 'A' && c <= 'Z') return &kLetters[c - 'A'];
  return nullptr;
}

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// A picture being drawn, in true colour; an 8-bit one is taken from it onto the
// team palette at the end.
class Canvas {
 public:
  Canvas(int width, int height, Colour ground)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, ground) {}

  void Set(int x, int y, Colour c) {
    if (x >= 0 && x < width_ && y >= 0 && y < height_) pixels_[static_cast<std::size_t>(y) * width_ + x] = c;
  }
  Colour At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

  void Fill(const Box& b, Colour c) {
    for (int y = b.top; y < b.bottom; ++y) {
      for (int x = b.left; x < b.right; ++x) Set(x, y, c);
    }
  }

  // The pixels of colour `from` within `b` take colour `to`: a shape drawn over
  // another without leaving its outline.
  void Recolour(const Box& b, Colour from, Colour to) {
    for (int y = b.top; y < b.bottom; ++y) {
      for (int x = b.left; x < b.right; ++x) {
        if (x >= 0 && x < width_ && y >= 0 && y < height_ && At(x, y) == from) Set(x, y, to);
      }
    }
  }

  // The pixels whose centres lie within the ellipse about (cx, cy) with radii rx
  // and ry, all in pixels.
  void Ellipse(int cx, int cy, int rx, int ry, Colour c) {
    const int64_t rx2 = 2 * rx;
    const int64_t ry2 = 2 * ry;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const int64_t dx = 2 * x + 1 - 2 * cx;
        const int64_t dy = 2 * y + 1 - 2 * cy;
        if (dx * dx * ry2 * ry2 + dy * dy * rx2 * rx2 <= rx2 * rx2 * ry2 * ry2) Set(x, y, c);
      }
    }
  }

  // `text` (digits and capitals) from (x, y), each glyph pixel a square of
  // `scale`, a column of `scale` between glyphs; with `edge`, ringed by a pixel of it.
  void Text(int x, int y, int scale, std::string_view text, Colour c, const Colour* edge = nullptr) {
    if (edge != nullptr) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) Glyphs(x + dx, y + dy, scale, text, *edge);
      }
    }
    Glyphs(x, y, scale, text, c);
  }

  static int TextWidth(int scale, std::string_view text) {
    return static_cast<int>(text.size()) * (kGlyphWidth + 1) * scale - scale;
  }

  // With an alpha plane only when some pixel is not opaque.
  Picture TrueColour() const {
    Picture picture;
    picture.width = width_;
    picture.height = height_;
    bool opaque = true;
    for (const Colour& c : pixels_) {
      picture.pixels.insert(picture.pixels.end(), {c.r, c.g, c.b});
      picture.alpha.push_back(c.a);
      opaque = opaque && c.a == 255;
    }
    if (opaque) picture.alpha.clear();
    return picture;
  }

  // On the team palette: every colour drawn is one of the cube's.
  Picture Palettised() const {
    Picture picture;
    picture.width = width_;
    picture.height = height_;
    picture.palette = TeamPalette();
    for (const Colour& c : pixels_) {
      picture.pixels.push_back(CubeIndex(c.r / kCubeStep, c.g / kCubeStep, c.b / kCubeStep));
    }
    return picture;
  }

 private:
  void Glyphs(int x, int y, int scale, std::string_view text, Colour c) {
    for (char ch : text) {
      if (const Glyph* g = GlyphOf(ch)) {
        for (int row = 0; row < kGlyphHeight; ++row) {
          for (int col = 0; col < kGlyphWidth; ++col) {
            if (((*g)[row] >> (kGlyphWidth - 1 - col) & 1) == 0) continue;
            Fill({x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale}, c);
          }
        }
      }
      x += (kGlyphWidth + 1) * scale;
    }
  }

  int width_;
  int height_;
  std::vector<Colour> pixels_;
};

// A team's colours.
struct Colours {
  Colour main, trim, dark;
  const char* letters;  // on the logo
};

Colours TeamColours(Team team) {
  if (team == Team::kAddon) return {Cube(0, 3, 1), Cube(5, 4, 0), Cube(0, 1, 0), "HC"};
  return {Cube(4, 0, 0), kWhite, Cube(0, 0, 2), "MV"};
}

// ---------------------------------------------------------------------------
// The drawings.

// A jersey from the front on a pale ground: sleeves spread wide, bands at the
// cuffs and above the hem, a collar, and the number 9 on the chest.
Picture Jersey(Colour body, Colour trim, Colour collar) {
  Canvas c(64, 64, Cube(4, 4, 5));
  c.Fill({1, 4, 63, 28}, body);
  c.Fill({12, 4, 52, 62}, body);
  for (const Box& b : {Box{1, 4, 6, 28}, Box{58, 4, 63, 28}, Box{12, 46, 52, 50}, Box{12, 54, 52, 58}}) c.Fill(b, trim);
  c.Fill({26, 4, 38, 8}, collar);
  c.Text(27, 14, 2, "9", trim, &collar);
  return c.TrueColour();
}

// The digits 0 to 4 over 5 to 9, each in a cell of 12 x 16, on a clear ground.
Picture NumberSheet(const Colours& team) {
  Canvas c(64, 32, kClear);
  for (int d = 0; d < 10; ++d) {
    const char digit[] = {static_cast<char>('0' + d), '\0'};
    c.Text(1 + 12 * (d % 5) + 1, 16 * (d / 5) + 1, 2, digit, kWhite, &team.main);
  }
  return c.TrueColour();
}

// A to Z, ten to a row in cells of 12 x 16, on the team's dark colour.
Picture LetterSheet(const Colours& team) {
  Canvas c(128, 64, team.dark);
  for (int i = 0; i < 26; ++i) {
    const char letter[] = {static_cast<char>('A' + i), '\0'};
    c.Text(4 + 12 * (i % 10) + 1, 8 + 16 * (i / 10) + 1, 2, letter, kWhite);
  }
  return c.Palettised();
}

struct FaceLook {
  Colour skin, shade, hair, eyes;
  bool beard;
};

constexpr FaceLook kFaces[] = {
    {Cube(5, 4, 3), Cube(4, 3, 2), Cube(2, 1, 0), Cube(0, 2, 4), false},
    {Cube(4, 3, 2), Cube(3, 2, 1), Cube(0, 0, 0), Cube(1, 1, 0), true},
    {Cube(5, 4, 3), Cube(4, 3, 2), Cube(5, 4, 1), Cube(0, 3, 2), false},
};

const FaceLook& Look(int look) { return kFaces[static_cast<std::size_t>(look) % std::size(kFaces)]; }

// A head from the front on a dark blue ground: hair, ears, eyes with brows, a
// nose, a red mouth, and for some a beard.
Picture Face(const FaceLook& f) {
  Canvas c(64, 64, Cube(1, 1, 2));
  c.Ellipse(32, 24, 22, 19, f.hair);
  c.Ellipse(11, 35, 4, 7, f.skin);
  c.Ellipse(53, 35, 4, 7, f.skin);
  c.Ellipse(32, 35, 19, 24, f.skin);
  c.Recolour({0, 0, 64, 19}, f.skin, f.hair);  // the fringe
  if (f.beard) c.Recolour({0, 43, 64, 64}, f.skin, f.hair);
  for (int eye : {24, 40}) {
    c.Ellipse(eye, 32, 5, 3, kWhite);
    c.Fill({eye - 1, 30, eye + 1, 34}, f.eyes);
    c.Fill({eye - 5, 25, eye + 5, 27}, f.hair);
  }
  c.Fill({31, 33, 33, 42}, f.shade);
  c.Fill({25, 47, 39, 50}, Cube(4, 1, 1));
  return c.TrueColour();
}

// Head and shoulders in the team's jersey, on a pale ground.
Picture Portrait(const FaceLook& f, Colour jersey) {
  Canvas c(32, 40, Cube(4, 4, 5));
  c.Ellipse(16, 44, 16, 11, jersey);
  c.Fill({13, 25, 19, 34}, f.skin);
  c.Ellipse(16, 13, 10, 10, f.hair);
  c.Ellipse(16, 17, 9, 11, f.skin);
  c.Recolour({0, 0, 32, 10}, f.skin, f.hair);
  for (int eye : {12, 20}) c.Fill({eye - 1, 15, eye + 1, 17}, kBlack);
  c.Fill({13, 23, 19, 24}, Cube(4, 1, 1));
  return c.Palettised();
}

// A round helmet from the front: a cage over the face opening, a stripe of the
// team's colour over the top.
Picture Helmet(const Colours& team, Colour shell) {
  Canvas c(32, 32, kClear);
  c.Ellipse(16, 16, 14, 15, shell);
  c.Recolour({14, 0, 18, 12}, shell, team.main);
  c.Recolour({8, 12, 24, 29}, shell, kBlack);
  const Colour cage = Cube(3, 3, 3);
  for (int x = 8; x < 24; x += 4) c.Recolour({x, 12, x + 1, 29}, kBlack, cage);
  for (int y = 12; y < 29; y += 5) c.Recolour({8, y, 24, y + 1}, kBlack, cage);
  return c.TrueColour();
}

// Two tall pads with rounded ends and three stripes, on a grey ground.
Picture Pads(const Colours& team) {
  Canvas c(32, 64, Cube(2, 2, 2));
  for (int left : {2, 18}) {
    c.Ellipse(left + 6, 8, 6, 6, kWhite);
    c.Ellipse(left + 6, 56, 6, 6, kWhite);
    c.Fill({left, 8, left + 12, 56}, kWhite);
    for (int y : {16, 30, 44}) c.Fill({left, y, left + 12, y + 4}, team.main);
  }
  return c.Palettised();
}

// A stick standing on its blade: a wooden shaft with tape at the top.
Picture Stick(const Colours& team) {
  Canvas c(16, 64, kClear);
  c.Fill({6, 0, 10, 50}, Cube(3, 2, 1));
  c.Fill({6, 0, 10, 6}, team.main);
  c.Fill({2, 50, 14, 60}, Cube(1, 1, 1));
  return c.TrueColour();
}

// A round badge: a ring of the trim colour about a field of the main colour, the
// team's letters across it in white with a dark edge.
Picture Badge(const Colours& team, int side) {
  Canvas c(side, side, kClear);
  c.Ellipse(side / 2, side / 2, side / 2, side / 2, team.trim);
  const int ring = side / 10;
  c.Ellipse(side / 2, side / 2, side / 2 - ring, side / 2 - ring, team.main);
  const int scale = side / 16;
  const int x = (side - Canvas::TextWidth(scale, team.letters)) / 2;
  const int y = (side - kGlyphHeight * scale) / 2;
  c.Text(x, y, scale, team.letters, kWhite, &team.dark);
  return c.TrueColour();
}

// ---------------------------------------------------------------------------
// Packs.

constexpr uint8_t kPalettisedType = gfxpak::kShpiIndexed8;  // 8 bits a pixel, the palette found in the pack
constexpr uint8_t kTrueColourType = gfxpak::kShpiBgra32;    // 8 bits each of blue, green, red and alpha
constexpr uint8_t kRgb8PaletteType = gfxpak::kShpiPaletteRgb8;
constexpr uint8_t kOpaqueTextureType = gfxpak::kShpiDxt1;  // 4 x 4 pixels in 8 bytes
constexpr uint8_t kAlphaTextureType = gfxpak::kShpiDxt5;   // 4 x 4 pixels and their alpha in 16 bytes

// The game's texture packs carry their mipmaps in both layouts: each level
// starting at a multiple of 16 bytes (the jerseys here) or end to end (the
// faces and the puck), so that gfxpak meets both in the folder.
constexpr bool kPaddedLevels = true;
constexpr bool kEndToEndLevels = false;

// A texture with its mipmaps down to 1 x 1, in the layout given.
Bytes Texture(uint8_t type, const Picture& picture, bool padded) {
  return gfxpak::NewRecord(type, picture, gfxpak::MaxMipmaps(picture.width, picture.height), padded);
}

// One 8-bit image with the pack's palette in "!pal".
Bytes PalettisedPack(const std::string& name, const Picture& picture) {
  return gfxpak::BuildShpi({{gfxpak::NewRecord(kPalettisedType, picture), name},
                            {gfxpak::NewPaletteRecord(kRgb8PaletteType, picture.palette), "!pal"}},
                           kDirectoryId);
}

Bytes TrueColourPack(const std::string& name, const Picture& picture) {
  return gfxpak::BuildShpi({{gfxpak::NewRecord(kTrueColourType, picture), name}}, kDirectoryId);
}

// An 8-bit image with its palette record chained behind it, as many of the
// game's images carry theirs.
Bytes AttachedPalettePack(const std::string& name, const Picture& picture) {
  Bytes record = gfxpak::NewRecord(kPalettisedType, picture);
  platform::StoreLE24(record.data() + gfxpak::kShpiAttachmentField, static_cast<uint32_t>(record.size()));
  const Bytes palette = gfxpak::NewPaletteRecord(kRgb8PaletteType, picture.palette);
  record.insert(record.end(), palette.begin(), palette.end());
  return gfxpak::BuildShpi({{record, name}}, kDirectoryId);
}

}  // namespace

Bytes UniformPack(Team team) {
  const Colours t = TeamColours(team);
  return gfxpak::BuildShpi(
      {{Texture(kOpaqueTextureType, Jersey(t.main, t.trim, t.dark), kPaddedLevels), "home"},
       {Texture(kOpaqueTextureType, Jersey(kWhite, t.main, t.dark), kPaddedLevels), "away"}},
      kTextureDirectoryId);
}

Bytes NumberPack(Team team) { return TrueColourPack("nums", NumberSheet(TeamColours(team))); }

Bytes LetterPack(Team team) { return PalettisedPack("lets", LetterSheet(TeamColours(team))); }

Bytes FacePack(int look) {
  return gfxpak::BuildShpi({{Texture(kOpaqueTextureType, Face(Look(look)), kEndToEndLevels), "face"}},
                           kTextureDirectoryId);
}

Bytes HelmetPack(Team team) { return TrueColourPack("helm", Helmet(TeamColours(team), kWhite)); }

Bytes PadsPack(Team team) { return PalettisedPack("pads", Pads(TeamColours(team))); }

Bytes StickPack(Team team) { return TrueColourPack("stck", Stick(TeamColours(team))); }

Bytes MaskPack(Team team) { return TrueColourPack("mask", Helmet(TeamColours(team), TeamColours(team).trim)); }

Bytes LogoPack(Team team, int side) { return TrueColourPack("logo", Badge(TeamColours(team), side)); }

Bytes PortraitPack(int look) {
  return AttachedPalettePack("port", Portrait(Look(look), TeamColours(Team::kArchive).main));
}

Bytes SampleTeamPack() {
  return gfxpak::BuildShpi({{Texture(kOpaqueTextureType, HomeJersey(), kPaddedLevels), "home"},
                            {Texture(kAlphaTextureType, Puck(), kEndToEndLevels), "puck"}},
                           kTextureDirectoryId);
}

Bytes SampleLogoPack() { return TrueColourPack("logo", SampleLogo()); }

}  // namespace gamefolder::pictures
