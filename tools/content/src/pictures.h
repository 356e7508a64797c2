#pragma once
// The stand-ins' pictures, drawn from a handful of shapes. Shapes are laid out on
// a 3200 x 3200 design grid and sampled 4 x 4 times per pixel, all in integers,
// so a picture comes out the same at any size and on any machine.

#include <cstdint>
#include <vector>

#include "formats/picture/picture.h"

namespace content {

struct Rgb {
  uint8_t r, g, b;
};

// 8-bit RGBA rows, top to bottom, not premultiplied.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// The add-on's emblem: a round badge with two crossed sticks, a puck and a star;
// transparent outside the badge.
Picture DrawEmblem(int size);

// A rink seen from above, with its lines and face-off circles; transparent around
// the boards.
Picture DrawRink(int size);

// The same pixels as the shared picture type holds them: true colour with an
// alpha plane.
formats::picture::Picture WithAlphaPlane(const Picture& picture);

// The picture laid over a plain background: RGB rows, 3 bytes a pixel.
std::vector<uint8_t> Flatten(const Picture& picture, Rgb background);

}  // namespace content
