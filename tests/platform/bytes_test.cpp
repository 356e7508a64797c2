/*
 * Pins the byte-order helpers of platform/bytes.h: loads are compared with fixed bytes, and stores
 * are read back through the matching load from one reused buffer.
 */
#include <gtest/gtest.h>

#include "platform/bytes.h"

TEST(PlatformBytes, ReadsAndWritesBothByteOrders) {
  const uint8_t in[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(platform::LoadBE16(in), 0x1234u);
  EXPECT_EQ(platform::LoadBE24(in), 0x123456u);
  EXPECT_EQ(platform::LoadBE32(in), 0x12345678u);
  EXPECT_EQ(platform::LoadLE16(in), 0x3412u);
  EXPECT_EQ(platform::LoadLE24(in), 0x563412u);
  EXPECT_EQ(platform::LoadLE32(in), 0x78563412u);

  uint8_t out[4] = {};
  platform::StoreBE32(out, 0xA1B2C3D4u);
  EXPECT_EQ(platform::LoadBE32(out), 0xA1B2C3D4u);
  platform::StoreLE32(out, 0xA1B2C3D4u);
  // The first byte is checked directly, since a store and a load sharing the same wrong order
  // would cancel out in a round trip.
  EXPECT_EQ(out[0], 0xD4);
  EXPECT_EQ(platform::LoadLE32(out), 0xA1B2C3D4u);
  platform::StoreBE24(out, 0xFFFFFF);
  EXPECT_EQ(platform::LoadBE24(out), 0xFFFFFFu);
  platform::StoreLE16(out, 0xBEEF);
  EXPECT_EQ(platform::LoadLE16(out), 0xBEEFu);
  platform::StoreBE16(out, 0xBEEF);
  EXPECT_EQ(platform::LoadBE16(out), 0xBEEFu);
  platform::StoreLE24(out, 0x010203);
  EXPECT_EQ(platform::LoadLE24(out), 0x010203u);
}
