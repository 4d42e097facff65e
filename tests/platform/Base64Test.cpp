/*
 * Checks base64 by round trips, known texts and damaged input.
 */
#include <gtest/gtest.h>

#include "platform/Base64.h"

using namespace tevra;

TEST(Base64, RoundTripsEveryLengthAndRejectsDamagedText) {
    std::vector<uint8_t> bytes;
    // Lengths 0 to 7 meet every padding case at least twice.
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes) << n << " bytes";
        bytes.push_back(uint8_t(250 - 37 * n));
    }
    EXPECT_EQ(base64Encode(std::vector<uint8_t>{'M', 'a'}), "TWE=");
    EXPECT_EQ(base64Decode("TWFu"), (std::vector<uint8_t>{'M', 'a', 'n'}));
    // Missing or misplaced padding, line breaks and foreign characters.
    for (const char* bad : {"TWE", "TW=E", "T=E=", "TWE=TWFu", "TW\nE", "TWE*"}) EXPECT_FALSE(base64Decode(bad)) << bad;
}
