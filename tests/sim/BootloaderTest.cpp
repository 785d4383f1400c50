// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated loader from literal bytes, independent of the updater's encoders.
#include <gtest/gtest.h>

#include "sim/Bootloader.h"

using namespace tovrel::sim;

namespace {
const Bytes kAck = {0x90, 0x51, 0x54};
const Bytes kNak = {0x90, 0x61, 0x00};

// An empty result means the loader did not take the message. Only the first reply is returned.
Bytes answer(Bootloader& loader, const Bytes& message) {
    Replies out;
    if (!loader.handle(message, out)) return {};
    return out.empty() ? Bytes{0xEE} : out.at(0).bytes;  // EE: taken, nothing answered
}
}  // namespace

TEST(SimBootloader, DiscoveryAnswersModeOneOnceThenModeTwo) {
    BootloaderConfig config;
    config.header = {0x41, 0x42, 0x00, 0x44, 0x45};
    // The reply carries the version in two seven-bit halves, high one first: 205 = 1 * 128 + 77,
    // hence 01 4D.
    config.version = 205;
    Bootloader loader(config);
    const Bytes request = {0xF0, 0x41, 0x42, 0x00, 0x44, 0x45, 0x00, 0x00, 0xF7};
    EXPECT_EQ(answer(loader, request),
              (Bytes{0xF0, 0x41, 0x42, 0x00, 0x44, 0x45, 0x01, 0x4D, 0x01, 0xF7}));
    // The same request again: only the byte before F7 changes, from 01 to 02, so the loader
    // remembers that it was asked.
    EXPECT_EQ(answer(loader, request),
              (Bytes{0xF0, 0x41, 0x42, 0x00, 0x44, 0x45, 0x01, 0x4D, 0x02, 0xF7}));
    // The last header byte differs here, and the next request is one byte short. Neither is taken.
    EXPECT_EQ(answer(loader, {0xF0, 0x41, 0x42, 0x00, 0x44, 0x46, 0x00, 0x00, 0xF7}), Bytes{});
    EXPECT_EQ(answer(loader, {0xF0, 0x41, 0x42, 0x00, 0x44, 0x45, 0x00, 0xF7}), Bytes{});
}

TEST(SimBootloader, PacketsAreCheckedAndTheImageRebuilt) {
    BootloaderConfig config;
    config.expected = Bytes{0x05};
    Bootloader loader(config);
    // Before a start command a packet is refused.
    const Bytes packet = {0xF0, 0x43, 0x01, 0x51, 0x54, 0x18, 0x00, 0x00, 0x01, 0x00, 0x05, 0xF7};
    // Bytes 1 and 2 hold the sum of everything from byte 3 up to F7, low seven bits first: here
    // 0xC3, so 43 01.
    EXPECT_EQ(answer(loader, packet), kNak);
    EXPECT_EQ(answer(loader, {0xF0, 0x51, 0x54, 0x18, 0x00, 0x00, 0x01, 0x29, 0xF7}), kAck);
    Bytes wrongSum = packet;
    wrongSum[1] = 0x44;
    EXPECT_EQ(answer(loader, wrongSum), kNak);
    Bytes wrongCount = packet;
    wrongCount[8] = 0x02;
    wrongCount[1] = 0x44;  // its sum is right
    EXPECT_EQ(answer(loader, wrongCount), kNak);
    // The refused packets must leave the transfer as it was, so that the good one is still
    // accepted next.
    EXPECT_FALSE(loader.status().complete);
    EXPECT_EQ(answer(loader, packet), kAck);
    EXPECT_TRUE(loader.status().verified);
    EXPECT_EQ(answer(loader, packet), kAck) << "a repeat of the last packet is taken again";
    EXPECT_TRUE(loader.status().verified);

    // Two packets; the group 60 00 7F 00 01 02 03 7F stands for 80 FF 00 01 02 03 7F.
    Bootloader two;
    EXPECT_EQ(answer(two, {0xF0, 0x51, 0x54, 0x18, 0x00, 0x00, 0x02, 0x29, 0xF7}), kAck);
    // The two zeros hold the place of the sum, which is known only once the groups are in.
    Bytes first = {0xF0, 0, 0, 0x51, 0x54, 0x18, 0x00, 0x00, 0x02};
    for (int g = 0; g < 4; ++g)
        first.insert(first.end(), {0x60, 0x00, 0x7F, 0x00, 0x01, 0x02, 0x03, 0x7F});
    unsigned sum = 0;
    for (std::size_t i = 3; i < first.size(); ++i) sum += first[i];
    // The sum is 1615 = 12 * 128 + 79, which gives 4F 0C.
    first[1] = sum & 0x7F;
    first[2] = (sum >> 7) & 0x7F;
    first.push_back(0xF7);
    Bytes second = {0xF0, 0x00, 0x00, 0x51, 0x54, 0x18, 0x00, 0x00, 0x01, 0x40, 0x7F, 0xF7};
    second[1] = (0x51 + 0x54 + 0x18 + 0x01 + 0x40 + 0x7F) & 0x7F;
    second[2] = ((0x51 + 0x54 + 0x18 + 0x01 + 0x40 + 0x7F) >> 7) & 0x7F;
    // Byte 8 counts down: after a start for two packets the first carries 02 and the last 01, so
    // 01 is refused here.
    EXPECT_EQ(answer(two, second), kNak) << "packets come in order";
    EXPECT_EQ(answer(two, first), kAck);
    EXPECT_EQ(answer(two, second), kAck);
    Bytes image;
    for (int g = 0; g < 4; ++g)
        image.insert(image.end(), {0x80, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x7F});
    // In the short last group 40 sets the top bit of the one byte that follows, turning 7F into
    // FF. The image is 4 * 7 + 1 = 29 bytes.
    image.push_back(0xFF);
    EXPECT_EQ(two.status().image, image);
    EXPECT_TRUE(two.status().complete);
    EXPECT_FALSE(two.status().verified) << "nothing was expected";
}
