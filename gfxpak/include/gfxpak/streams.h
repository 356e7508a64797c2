#pragma once
// The packed-stream kinds gfxpak meets inside game files: whole pack files, pack
// entries and single image records may each be packed. Every kind starts with a
// 5-byte header: a kind byte, 0xFB, and the unpacked size as a 24-bit big-endian
// number.
//
//   0x10 0xFB  the project's packed stream (codec/packed_stream.h)
//   0x30 0xFB  Huffman stream
//   0x46 0xFB  byte-pair stream
//
// The decoders treat their input as hostile. A stream that is not one of these
// kinds ends the run with the fatal error "file '<name>' is not compressed"; one that
// is, but does not decode to exactly its declared size, ends it with
// "file '<name>' is corrupt (<what is wrong>)". Either way nothing is read or
// written out of bounds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gfxpak {

inline constexpr std::size_t kStreamHeaderSize = 5;
inline constexpr uint8_t kRefPackKind = 0x10;
inline constexpr uint8_t kHuffmanKind = 0x30;
inline constexpr uint8_t kBytePairKind = 0x46;

// True when the bytes start with a whole header of one of the three kinds.
bool IsRecognisedStream(std::span<const uint8_t> data);

// The header's unpacked size; 0 for bytes that are not a recognised stream.
uint32_t StreamUnpackedSize(std::span<const uint8_t> data);

// Unpacks a stream of any recognised kind. `name` names the file in the messages.
// A caller that wants the packed buffer released after unpacking releases it
// itself: the decoders never change their input.
std::vector<uint8_t> unpackstream(std::span<const uint8_t> packed, const std::string& name);

// The two decoders of our own, for a stream already known to be of their kind
// (a stream of another kind is "not compressed" to them).
std::vector<uint8_t> UnpackHuffman(std::span<const uint8_t> packed, const std::string& name);
std::vector<uint8_t> UnpackBytePair(std::span<const uint8_t> packed, const std::string& name);

}  // namespace gfxpak
