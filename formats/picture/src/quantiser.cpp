// The DL1 colour quantiser.
//
// Gathering: every pixel counts into one of the 32,768 leaves of a six-level
// colour cube (5 bits a channel); each leaf keeps its pixel count and channel
// sums, so the mean colour of any group of leaves is exact, not the centre of a
// box.
//
// Reduction rule: greedy Ward merging along the cube. Each node of the cube
// holds the clusters its children have handed up; the cheapest merge of two
// clusters under one node, cheapest meaning the least added squared error
// (n1 n2 / (n1 + n2) times the squared distance of the means), is made first,
// one cluster fewer each time, until as many clusters remain as colours were
// asked for. A node whose children are all down to one cluster hands that
// cluster to its parent. Folding whole nodes at a time (the textbook octree
// rule) overshoots the count by up to seven colours and folds dense regions as
// readily as sparse ones; merging a pair at a time lands on the count exactly
// and keeps the colours where the pixels are.
//
// The cube only decides which colours merge with their neighbours, and its
// boxes are fixed, so a cluster that straddles a box edge stays split. A few
// k-means (Lloyd) passes over the occupied leaves then move every colour to the
// mean of the leaves nearest to it, which removes most of that cost; a colour
// left with no leaves is moved onto the leaf that costs the most. A picture
// whose colours, more than asked for, fall into fewer leaves than that has the
// passes run over its distinct colours instead, so every entry is still used.
//
// Mapping takes the nearest palette colour of every pixel (not the colour of
// its leaf). A coarse grid of 32 x 32 x 32 cells, each filled on first use
// with the palette entries that can be nearest to some colour in it, keeps
// that search short. Dithering is Floyd-Steinberg in serpentine order, the
// error carried into a pixel clamped so that one colour missing from the
// palette cannot smear across a flat area.
//
// Everything is integer arithmetic, so every platform gives the same bytes.

#include "formats/picture/quantiser.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <queue>
#include <span>
#include <utility>
#include <vector>

#include "formats/picture/picture.h"

namespace formats::picture {
namespace {

using Rgb = std::array<int, 3>;

constexpr int kLeafBits = 5;  // bits a channel at the bottom of the cube
constexpr int kLeafCount = 1 << (3 * kLeafBits);
// Internal nodes of levels 0 to 4 (1 + 8 + 64 + 512 + 4,096), stored level
// after level; a node's children are 8 i to 8 i + 7 of the next level.
constexpr int kLevelStart[kLeafBits + 1] = {0, 1, 9, 73, 585, 4681};
constexpr int kInternalCount = kLevelStart[kLeafBits];

// Means are kept in sixteenths of a channel step: fine enough to rank merges
// and refine colours, small enough that the weighted costs fit in 64 bits.
constexpr int kFraction = 16;
// Lloyd passes after the reduction; further passes change little.
constexpr int kRefinePasses = 10;
// The most error, in channel steps, carried into one pixel by dithering.
constexpr int kMaxCarry = 32;
// Beyond any colour, in sixteenths.
constexpr int kFar = 1 << 20;

// A group of pixels: count and channel sums. With at most kMaxSide squared
// (2^28) pixels the sums stay below 2^36.
struct Cluster {
  uint64_t n = 0;
  uint64_t r = 0;
  uint64_t g = 0;
  uint64_t b = 0;

  void Add(const Cluster& other) {
    n += other.n;
    r += other.r;
    g += other.g;
    b += other.b;
  }
  void Remove(const Cluster& other) {
    n -= other.n;
    r -= other.r;
    g -= other.g;
    b -= other.b;
  }
  // The mean in sixteenths, rounded; n must not be 0.
  Rgb Mean() const {
    return {static_cast<int>((r * kFraction + n / 2) / n), static_cast<int>((g * kFraction + n / 2) / n),
            static_cast<int>((b * kFraction + n / 2) / n)};
  }
  std::array<uint8_t, 3> Colour() const {
    return {static_cast<uint8_t>((r + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
            static_cast<uint8_t>((b + n / 2) / n)};
  }
};

uint64_t SquaredDistance(const Rgb& a, const Rgb& b) {
  const int64_t dr = a[0] - b[0];
  const int64_t dg = a[1] - b[1];
  const int64_t db = a[2] - b[2];
  return static_cast<uint64_t>(dr * dr + dg * dg + db * db);
}

// The squared error added by merging two clusters, in 1/16 of a sixteenth
// squared: n1 n2 < 2^54, the weight below 2^32, the distance below 2^26.
uint64_t MergeCost(const Cluster& a, const Cluster& b) {
  const uint64_t weight = a.n * b.n * kFraction / (a.n + b.n);
  return weight * SquaredDistance(a.Mean(), b.Mean());
}

// The leaf of a colour: the top 5 bits of red, green and blue interleaved from
// the top, so that shifting right by 3 bits gives the node one level up.
int LeafOf(int r, int g, int b) {
  int leaf = 0;
  for (int bit = 7; bit > 7 - kLeafBits; --bit)
    leaf = (leaf << 3) | (((r >> bit) & 1) << 2) | (((g >> bit) & 1) << 1) | ((b >> bit) & 1);
  return leaf;
}

// The darkest colour of a leaf, undoing LeafOf.
Rgb LowestOf(int leaf) {
  Rgb colour{0, 0, 0};
  for (int bit = 8 - kLeafBits; bit < 8; ++bit, leaf >>= 3) {
    colour[0] |= ((leaf >> 2) & 1) << bit;
    colour[1] |= ((leaf >> 1) & 1) << bit;
    colour[2] |= (leaf & 1) << bit;
  }
  return colour;
}

// ---------------------------------------------------------------------------------
// Few colours: kept as they are.

// The picture with its own colours, sorted, when it has no more than `colours`
// distinct ones; nullopt as soon as it has more.
std::optional<QuantisedPicture> ExactColours(std::span<const uint8_t> rgb, std::size_t pixels, int colours) {
  // Open addressing, at most a quarter full: 257 colours before giving up.
  constexpr uint32_t kSlots = 1024;
  constexpr uint32_t kEmpty = 0xFFFFFFFF;
  std::vector<uint32_t> keys(kSlots, kEmpty);
  std::vector<uint8_t> values(kSlots, 0);
  std::vector<uint32_t> found;
  const auto slot_of = [&](uint32_t key) {
    uint32_t slot = (key * 2654435761u) >> 22;
    while (keys[slot] != kEmpty && keys[slot] != key) slot = (slot + 1) % kSlots;
    return slot;
  };
  uint32_t last = kEmpty;
  for (std::size_t i = 0; i < pixels; ++i) {
    const uint32_t key = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    if (key == last) continue;
    last = key;
    const uint32_t slot = slot_of(key);
    if (keys[slot] == key) continue;
    if (found.size() == static_cast<std::size_t>(colours)) return std::nullopt;
    keys[slot] = key;
    found.push_back(key);
  }
  std::sort(found.begin(), found.end());
  QuantisedPicture out;
  out.colours = static_cast<int>(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    values[slot_of(found[i])] = static_cast<uint8_t>(i);
    out.red[i] = static_cast<uint8_t>(found[i] >> 16);
    out.green[i] = static_cast<uint8_t>(found[i] >> 8);
    out.blue[i] = static_cast<uint8_t>(found[i]);
  }
  out.indices.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const uint32_t key = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    out.indices[i] = values[slot_of(key)];
  }
  return out;
}

// ---------------------------------------------------------------------------------
// Reduction along the cube.

struct Node {
  std::array<Cluster, 8> clusters;
  int count = 0;    // clusters held
  int pending = 0;  // occupied children that have not yet handed up their cluster
  uint32_t version = 0;
  int best_a = 0;
  int best_b = 0;
  uint64_t best_cost = 0;
};

struct Candidate {
  uint64_t cost;
  int node;
  uint32_t version;
  // Ties go to the lower node, so the order never depends on the heap.
  bool operator>(const Candidate& other) const {
    return cost != other.cost ? cost > other.cost : node > other.node;
  }
};

class CubeReducer {
 public:
  // `leaves` holds kLeafCount clusters, most of them empty.
  explicit CubeReducer(const std::vector<Cluster>& leaves) : nodes_(kInternalCount) {
    for (int leaf = 0; leaf < kLeafCount; ++leaf) {
      if (leaves[static_cast<std::size_t>(leaf)].n == 0) continue;
      Node& parent = At(kLeafBits - 1, leaf >> 3);
      parent.clusters[static_cast<std::size_t>(parent.count++)] = leaves[static_cast<std::size_t>(leaf)];
      ++total_;
    }
    // Every node learns how many of its children hold pixels, bottom up.
    for (int level = kLeafBits - 1; level > 0; --level) {
      for (int i = 0; i < (1 << (3 * level)); ++i) {
        const Node& node = At(level, i);
        if (node.count > 0 || node.pending > 0) ++At(level - 1, i >> 3).pending;
      }
    }
    for (int i = 0; i < (1 << (3 * (kLeafBits - 1))); ++i) {
      if (At(kLeafBits - 1, i).count > 0) Settle(kLeafBits - 1, i);
    }
  }

  // Merges until at most `colours` clusters remain; returns them.
  std::vector<Cluster> ReduceTo(int colours) {
    while (total_ > static_cast<std::size_t>(colours) && !heap_.empty()) {
      const Candidate top = heap_.top();
      heap_.pop();
      Node& node = nodes_[static_cast<std::size_t>(top.node)];
      if (top.version != node.version) continue;
      node.clusters[static_cast<std::size_t>(node.best_a)].Add(node.clusters[static_cast<std::size_t>(node.best_b)]);
      node.clusters[static_cast<std::size_t>(node.best_b)] = node.clusters[static_cast<std::size_t>(--node.count)];
      --total_;
      const auto [level, index] = Locate(top.node);
      Settle(level, index);
    }
    std::vector<Cluster> out;
    for (const Node& node : nodes_)
      for (int i = 0; i < node.count; ++i) out.push_back(node.clusters[static_cast<std::size_t>(i)]);
    return out;
  }

 private:
  Node& At(int level, int index) { return nodes_[static_cast<std::size_t>(kLevelStart[level] + index)]; }

  static std::pair<int, int> Locate(int node) {
    int level = kLeafBits - 1;
    while (kLevelStart[level] > node) --level;
    return {level, node - kLevelStart[level]};
  }

  // After the node's clusters changed: hands its one cluster up when all its
  // children have handed theirs, else queues its cheapest merge.
  void Settle(int level, int index) {
    Node& node = At(level, index);
    ++node.version;
    if (node.count == 1 && node.pending == 0 && level > 0) {
      Node& parent = At(level - 1, index >> 3);
      parent.clusters[static_cast<std::size_t>(parent.count++)] = node.clusters[0];
      node.count = 0;
      --parent.pending;
      Settle(level - 1, index >> 3);
      return;
    }
    if (node.count < 2) return;
    node.best_cost = UINT64_MAX;
    for (int a = 0; a < node.count; ++a) {
      for (int b = a + 1; b < node.count; ++b) {
        const uint64_t cost =
            MergeCost(node.clusters[static_cast<std::size_t>(a)], node.clusters[static_cast<std::size_t>(b)]);
        if (cost < node.best_cost) {
          node.best_cost = cost;
          node.best_a = a;
          node.best_b = b;
        }
      }
    }
    heap_.push({node.best_cost, kLevelStart[level] + index, node.version});
  }

  std::vector<Node> nodes_;
  std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> heap_;
  std::size_t total_ = 0;
};

// ---------------------------------------------------------------------------------
// Refinement over the colour histogram.

// The nearest of a set of points, searched outwards from the red value in a
// list sorted by red, so most points are never looked at.
class SortedSearch {
 public:
  explicit SortedSearch(const std::vector<Rgb>& points) : points_(points), order_(points.size()) {
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
    std::sort(order_.begin(), order_.end(), [&](int a, int b) {
      const int ra = points_[static_cast<std::size_t>(a)][0];
      const int rb = points_[static_cast<std::size_t>(b)][0];
      return ra != rb ? ra < rb : a < b;
    });
    reds_.resize(order_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) reds_[i] = points_[static_cast<std::size_t>(order_[i])][0];
  }

  // The index of the nearest point, the lowest index among equally near ones;
  // `distance` receives its squared distance.
  int Nearest(const Rgb& p, uint64_t& distance) const {
    const std::size_t start = static_cast<std::size_t>(std::lower_bound(reds_.begin(), reds_.end(), p[0]) - reds_.begin());
    int best = -1;
    uint64_t best_distance = UINT64_MAX;
    const auto consider = [&](std::size_t at) {
      const int index = order_[at];
      const uint64_t d = SquaredDistance(p, points_[static_cast<std::size_t>(index)]);
      if (d < best_distance || (d == best_distance && index < best)) {
        best_distance = d;
        best = index;
      }
    };
    const auto red_gap = [&](std::size_t at) {
      const int64_t dr = reds_[at] - p[0];
      return static_cast<uint64_t>(dr * dr);
    };
    // Equal distances must still be looked at, for the lowest-index rule.
    for (std::size_t up = start; up < order_.size() && red_gap(up) <= best_distance; ++up) consider(up);
    for (std::size_t down = start; down > 0 && red_gap(down - 1) <= best_distance; --down) consider(down - 1);
    distance = best_distance;
    return best;
  }

 private:
  const std::vector<Rgb>& points_;
  std::vector<int> order_;
  std::vector<int> reds_;
};

// Lloyd passes: every point to its nearest centre, every centre to the mean of
// its points. A centre left with no points (or given none, to be filled) takes
// over the point that costs the most.
void Refine(const std::vector<Cluster>& points, std::vector<Cluster>& centres) {
  std::vector<Rgb> means(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) means[i] = points[i].Mean();
  std::vector<int> owner(points.size(), -1);
  std::vector<uint64_t> cost(points.size(), 0);
  std::vector<Rgb> at(centres.size());
  for (int pass = 0; pass < kRefinePasses; ++pass) {
    for (std::size_t c = 0; c < centres.size(); ++c) {
      // A centre not yet placed is put where no point can pick it.
      at[c] = centres[c].n > 0 ? centres[c].Mean() : Rgb{kFar, kFar, kFar};
    }
    const SortedSearch search(at);
    bool moved = false;
    std::vector<Cluster> next(centres.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      uint64_t distance = 0;
      const int nearest = search.Nearest(means[i], distance);
      moved |= nearest != owner[i];
      owner[i] = nearest;
      cost[i] = points[i].n * distance;
      next[static_cast<std::size_t>(nearest)].Add(points[i]);
    }
    for (std::size_t c = 0; c < next.size(); ++c) {
      if (next[c].n > 0) continue;
      const auto worst = std::max_element(cost.begin(), cost.end());
      if (worst == cost.end() || *worst == 0) break;
      const std::size_t i = static_cast<std::size_t>(worst - cost.begin());
      next[static_cast<std::size_t>(owner[i])].Remove(points[i]);
      next[c] = points[i];
      owner[i] = static_cast<int>(c);
      cost[i] = 0;
      moved = true;
    }
    // Centres that still have nothing (fewer points than centres) are
    // dropped at the end.
    for (std::size_t c = 0; c < next.size(); ++c)
      if (next[c].n > 0) centres[c] = next[c];
    if (!moved) break;
  }
}

// ---------------------------------------------------------------------------------
// Mapping.

class NearestColour {
 public:
  explicit NearestColour(const QuantisedPicture& q) : cell_start_(kCells, kUnfilled), cell_count_(kCells, 0) {
    for (int i = 0; i < q.colours; ++i) {
      const std::size_t at = static_cast<std::size_t>(i);
      palette_.push_back({q.red[at], q.green[at], q.blue[at]});
    }
  }

  int Nearest(int r, int g, int b) {
    const std::size_t cell = static_cast<std::size_t>((r >> kCellShift) << (2 * kCellBits) |
                                                      (g >> kCellShift) << kCellBits | (b >> kCellShift));
    if (cell_start_[cell] == kUnfilled) Fill(cell);
    const uint8_t* candidate = &candidates_[cell_start_[cell]];
    const Rgb p{r, g, b};
    int best = candidate[0];
    uint64_t best_distance = SquaredDistance(p, palette_[static_cast<std::size_t>(best)]);
    for (uint32_t i = 1; i < cell_count_[cell]; ++i) {
      const uint64_t d = SquaredDistance(p, palette_[candidate[i]]);
      if (d < best_distance) {
        best_distance = d;
        best = candidate[i];
      }
    }
    return best;
  }

  const Rgb& Colour(int index) const { return palette_[static_cast<std::size_t>(index)]; }

 private:
  static constexpr int kCellBits = 5;
  static constexpr int kCellShift = 8 - kCellBits;
  static constexpr int kCellSide = 1 << kCellShift;
  static constexpr std::size_t kCells = std::size_t{1} << (3 * kCellBits);
  static constexpr uint32_t kUnfilled = UINT32_MAX;

  // The entries that are nearest to at least one colour of the cell: those no
  // farther from the cell than the farthest point of the cell is from the
  // entry whose farthest point is nearest. Kept in index order, so the search
  // above gives the lowest of equally near entries.
  void Fill(std::size_t cell) {
    const int low[3] = {static_cast<int>(cell >> (2 * kCellBits)) << kCellShift,
                        static_cast<int>((cell >> kCellBits) & ((1 << kCellBits) - 1)) << kCellShift,
                        static_cast<int>(cell & ((1 << kCellBits) - 1)) << kCellShift};
    near_.resize(palette_.size());
    uint64_t bound = UINT64_MAX;
    for (std::size_t i = 0; i < palette_.size(); ++i) {
      uint64_t nearest = 0;
      uint64_t farthest = 0;
      for (int c = 0; c < 3; ++c) {
        const int v = palette_[i][static_cast<std::size_t>(c)];
        const int lo = low[c];
        const int hi = low[c] + kCellSide - 1;
        const int64_t gap = v < lo ? lo - v : v > hi ? v - hi : 0;
        const int64_t reach = std::max(v - lo, hi - v);
        nearest += static_cast<uint64_t>(gap * gap);
        farthest += static_cast<uint64_t>(reach * reach);
      }
      near_[i] = nearest;
      bound = std::min(bound, farthest);
    }
    cell_start_[cell] = static_cast<uint32_t>(candidates_.size());
    for (std::size_t i = 0; i < palette_.size(); ++i)
      if (near_[i] <= bound) candidates_.push_back(static_cast<uint8_t>(i));
    cell_count_[cell] = static_cast<uint32_t>(candidates_.size() - cell_start_[cell]);
  }

  std::vector<Rgb> palette_;
  std::vector<uint32_t> cell_start_;
  std::vector<uint32_t> cell_count_;
  std::vector<uint8_t> candidates_;
  std::vector<uint64_t> near_;
};

void MapPlain(std::span<const uint8_t> rgb, NearestColour& nearest, std::vector<uint8_t>& indices) {
  uint32_t last = UINT32_MAX;
  uint8_t last_index = 0;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const uint8_t* p = &rgb[3 * i];
    const uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    if (key != last) {
      last = key;
      last_index = static_cast<uint8_t>(nearest.Nearest(p[0], p[1], p[2]));
    }
    indices[i] = last_index;
  }
}

// Floyd-Steinberg, rows alternately left to right and right to left. The
// error is carried in sixteenths, in two rows padded by a pixel at each end.
void MapDithered(std::span<const uint8_t> rgb, int width, int height, NearestColour& nearest,
                 std::vector<uint8_t>& indices) {
  const std::size_t row = static_cast<std::size_t>(width + 2) * 3;
  std::vector<int32_t> here(row, 0);
  std::vector<int32_t> below(row, 0);
  for (int y = 0; y < height; ++y) {
    const bool forward = y % 2 == 0;
    const int step = forward ? 1 : -1;
    std::fill(below.begin(), below.end(), 0);
    for (int i = 0; i < width; ++i) {
      const int x = forward ? i : width - 1 - i;
      const std::size_t pixel = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      const std::size_t at = static_cast<std::size_t>(x + 1) * 3;
      const std::size_t ahead = static_cast<std::size_t>(x + 1 + step) * 3;
      const std::size_t behind = static_cast<std::size_t>(x + 1 - step) * 3;
      int wanted[3];
      for (std::size_t c = 0; c < 3; ++c) {
        const int carry = std::clamp((here[at + c] + 8) >> 4, -kMaxCarry, kMaxCarry);
        wanted[c] = std::clamp(rgb[3 * pixel + c] + carry, 0, 255);
      }
      const int index = nearest.Nearest(wanted[0], wanted[1], wanted[2]);
      indices[pixel] = static_cast<uint8_t>(index);
      const Rgb& got = nearest.Colour(index);
      for (std::size_t c = 0; c < 3; ++c) {
        const int error = wanted[c] - got[c];
        here[ahead + c] += error * 7;
        below[behind + c] += error * 3;
        below[at + c] += error * 5;
        below[ahead + c] += error;
      }
    }
    std::swap(here, below);
  }
}

// Each distinct colour of the picture with its count, for a picture whose
// colours fall in few leaves (fewer than 256): a table of the 512 colours of
// each occupied leaf.
std::vector<Cluster> DistinctColours(std::span<const uint8_t> rgb, std::size_t pixels,
                                     const std::vector<Cluster>& leaves) {
  std::vector<int> slot(kLeafCount, -1);
  int slots = 0;
  for (std::size_t leaf = 0; leaf < leaves.size(); ++leaf)
    if (leaves[leaf].n > 0) slot[leaf] = slots++;
  constexpr int kLow = 8 - kLeafBits;
  constexpr int kInLeaf = 1 << (3 * kLow);
  const auto within = [](int r, int g, int b) {
    constexpr int kMask = (1 << kLow) - 1;
    return ((r & kMask) << (2 * kLow)) | ((g & kMask) << kLow) | (b & kMask);
  };
  std::vector<uint32_t> counts(static_cast<std::size_t>(slots) * kInLeaf, 0);
  for (std::size_t i = 0; i < pixels; ++i) {
    const int r = rgb[3 * i];
    const int g = rgb[3 * i + 1];
    const int b = rgb[3 * i + 2];
    ++counts[static_cast<std::size_t>(slot[static_cast<std::size_t>(LeafOf(r, g, b))] * kInLeaf + within(r, g, b))];
  }
  std::vector<Cluster> out;
  for (int leaf = 0; leaf < kLeafCount; ++leaf) {
    if (slot[static_cast<std::size_t>(leaf)] < 0) continue;
    const Rgb base = LowestOf(leaf);
    for (int r = base[0]; r < base[0] + (1 << kLow); ++r) {
      for (int g = base[1]; g < base[1] + (1 << kLow); ++g) {
        for (int b = base[2]; b < base[2] + (1 << kLow); ++b) {
          const uint64_t n =
              counts[static_cast<std::size_t>(slot[static_cast<std::size_t>(leaf)] * kInLeaf + within(r, g, b))];
          if (n > 0) out.push_back({n, n * static_cast<uint64_t>(r), n * static_cast<uint64_t>(g), n * static_cast<uint64_t>(b)});
        }
      }
    }
  }
  return out;
}

std::optional<QuantisedPicture> Quantise(std::span<const uint8_t> rgb, int width, int height, int colours,
                                         bool dither) {
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (auto exact = ExactColours(rgb, pixels, colours)) return exact;

  std::vector<Cluster> leaves(kLeafCount);
  for (std::size_t i = 0; i < pixels; ++i) {
    const int r = rgb[3 * i];
    const int g = rgb[3 * i + 1];
    const int b = rgb[3 * i + 2];
    Cluster& leaf = leaves[static_cast<std::size_t>(LeafOf(r, g, b))];
    leaf.Add({1, static_cast<uint64_t>(r), static_cast<uint64_t>(g), static_cast<uint64_t>(b)});
  }
  std::vector<Cluster> centres = CubeReducer(leaves).ReduceTo(colours);
  if (centres.size() < static_cast<std::size_t>(colours)) {
    // Fewer occupied leaves than colours, yet more distinct colours than that:
    // the leaves are too coarse, so the spare centres are placed among the
    // picture's own colours.
    centres.resize(static_cast<std::size_t>(colours));
    Refine(DistinctColours(rgb, pixels, leaves), centres);
  } else {
    std::vector<Cluster> occupied;
    for (const Cluster& leaf : leaves)
      if (leaf.n > 0) occupied.push_back(leaf);
    Refine(occupied, centres);
  }

  QuantisedPicture out;
  for (const Cluster& centre : centres) {
    if (centre.n == 0) continue;
    const auto [r, g, b] = centre.Colour();
    // Two colours that round to the same bytes are one entry.
    bool known = false;
    for (int i = 0; i < out.colours && !known; ++i) {
      const std::size_t at = static_cast<std::size_t>(i);
      known = out.red[at] == r && out.green[at] == g && out.blue[at] == b;
    }
    if (known) continue;
    const std::size_t at = static_cast<std::size_t>(out.colours++);
    out.red[at] = r;
    out.green[at] = g;
    out.blue[at] = b;
  }

  NearestColour nearest(out);
  out.indices.resize(pixels);
  if (dither)
    MapDithered(rgb, width, height, nearest, out.indices);
  else
    MapPlain(rgb, nearest, out.indices);
  return out;
}

}  // namespace

std::optional<QuantisedPicture> dl1quant(std::span<const uint8_t> rgb, int width, int height, int colours,
                                         bool dither) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  if (colours < 1 || colours > 256) return std::nullopt;
  if (rgb.size() / 3 != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) || rgb.size() % 3 != 0)
    return std::nullopt;
  try {
    return Quantise(rgb, width, height, colours, dither);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace formats::picture
