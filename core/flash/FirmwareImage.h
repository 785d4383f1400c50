// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware image file: the image data followed by a 15-byte trailer (device header,
// version characters, two reserved bytes, the magic "Zerix").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovrel {

using Bytes = std::vector<std::uint8_t>;
using DeviceHeader = std::array<std::uint8_t, 5>;
using VersionChars = std::array<std::uint8_t, 3>;

constexpr std::size_t kTrailerBytes = 15;
constexpr unsigned kDataBytesPerPacket = 28;
// Packet counts travel in three 7-bit groups.
constexpr std::uint64_t kBlockCountLimit = 1u << 21;  // 2,097,152: the first count that cannot
// The longest image whose packet count still fits: (kBlockCountLimit - 1) packets of 28 bytes.
constexpr std::uint64_t kMaxDataLength = (kBlockCountLimit - 1) * kDataBytesPerPacket;
constexpr std::uint64_t kMaxFileLength = kMaxDataLength + kTrailerBytes;

// Number of packets for `dataLength` image bytes: groups of 7 bytes become 8 encoded bytes, 32
// encoded bytes make a packet.
constexpr std::uint64_t blockCountFor(std::uint64_t dataLength) {
    return ((dataLength + 6) / 7 * 8 + 31) / 32;
}

// One accepted image; never changed once built, so the worker can hold it while the dialog
// loads the next file.
struct FirmwareImage {
    DeviceHeader deviceHeader{};
    VersionChars versionChars{};
    Bytes data;
    unsigned blockCount = 0;
};

// "V1.05": ends at the first zero among the three characters.
std::string versionText(const VersionChars& chars);
// "ABCDE,V1.05,Firmware,no init"; zero bytes of the header read as blanks; ends with the
// version text when that is short.
std::string descriptionText(const DeviceHeader& header, const VersionChars& chars);

struct ImageLoad {
    enum Result { CannotOpen, Rejected, Accepted };
    Result result = Rejected;
    bool magicOk = false;         // the version and description texts are to be shown
    std::string version;          // when magicOk
    std::string description;      // when magicOk
    std::int64_t dataLength = 0;  // file length - 15 (may be negative for short files)
    std::string error;            // CannotOpen: why
    std::shared_ptr<const FirmwareImage> image;  // Accepted only
};

// Checks a whole image file held in memory.
ImageLoad loadImageBytes(const std::uint8_t* file, std::size_t size);
// Reads and checks the file at `path`. The data is read only once the trailer was accepted and
// the length fits the packet count; a longer file is refused without reading it.
ImageLoad loadImageFile(const std::string& path);

}  // namespace tovrel
