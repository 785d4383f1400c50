// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/flash/FirmwareImage.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tovrel {

namespace {

constexpr char kMagic[] = "Zerix";

// What the trailer alone says; `data` is not read yet.
ImageLoad checkTrailer(const std::uint8_t* trailer, std::int64_t fileLength) {
    ImageLoad out;
    // Set before any check, so a refused file reports it too: a 10-byte file gives -5.
    out.dataLength = fileLength - std::int64_t(kTrailerBytes);
    if (fileLength < std::int64_t(kTrailerBytes) || !trailer) return out;
    // Bytes 0 to 4 are the header, 5 to 7 the version, 10 to 14 the magic, compared without the
    // string's closing zero.
    if (std::memcmp(trailer + 10, kMagic, 5) != 0) return out;
    DeviceHeader header;
    VersionChars chars;
    std::memcpy(header.data(), trailer, 5);
    std::memcpy(chars.data(), trailer + 5, 3);
    out.magicOk = true;
    out.version = versionText(chars);
    out.description = descriptionText(header, chars);
    // The magic was right, so the texts stay filled in although the result remains Rejected.
    if (out.dataLength == 0 || std::uint64_t(out.dataLength) > kMaxDataLength) return out;
    auto image = std::make_shared<FirmwareImage>();
    image->deviceHeader = header;
    image->versionChars = chars;
    image->blockCount = unsigned(blockCountFor(std::uint64_t(out.dataLength)));
    out.image = image;  // data still to be filled in
    out.result = ImageLoad::Accepted;
    return out;
}

}  // namespace

std::string versionText(const VersionChars& c) {
    // The dot follows the first character even when the second is missing: 1, 0, 5 -> "V1.".
    std::string v = "V";
    if (c[0] == 0) return v;
    v += char(c[0]);
    v += '.';
    for (int i = 1; i < 3 && c[i] != 0; ++i) v += char(c[i]);
    return v;
}

std::string descriptionText(const DeviceHeader& header, const VersionChars& chars) {
    std::string d;
    for (auto b : header) d += b ? char(b) : ' ';
    const std::string version = versionText(chars);
    d += "," + version;
    // Five characters means that all three version characters were there: "V1.05" gets the suffix,
    // "V1.0" does not.
    if (version.size() == 5) d += ",Firmware,no init";
    return d;
}

ImageLoad loadImageBytes(const std::uint8_t* file, std::size_t size) {
    // A file shorter than the trailer passes a null pointer, which checkTrailer() refuses, instead
    // of an address before the buffer.
    ImageLoad out = checkTrailer(size >= kTrailerBytes ? file + size - kTrailerBytes : nullptr,
                                 std::int64_t(size));
    if (out.result == ImageLoad::Accepted) {
        // Casting const away is allowed because checkTrailer() created the object non-const;
        // nobody else holds it until this function returns.
        auto image = std::const_pointer_cast<FirmwareImage>(out.image);
        image->data.assign(file, file + out.dataLength);
    }
    return out;
}

ImageLoad loadImageFile(const std::string& path) {
    ImageLoad out;
    std::error_code ec;
    // Opening a directory as a stream can succeed on Linux and fail only at the first read, so it
    // is caught here with a clear reason.
    if (std::filesystem::is_directory(path, ec)) {
        out.result = ImageLoad::CannotOpen;
        out.error = std::strerror(EISDIR);
        return out;
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        out.result = ImageLoad::CannotOpen;
        out.error = std::strerror(errno);
        return out;
    }
    const std::int64_t length = std::int64_t(in.tellg());
    if (length < 0) {
        out.result = ImageLoad::CannotOpen;
        out.error = "The file cannot be read.";
        return out;
    }
    std::uint8_t trailer[kTrailerBytes];
    const bool haveTrailer = length >= std::int64_t(kTrailerBytes) &&
                             in.seekg(length - std::int64_t(kTrailerBytes)) &&
                             in.read(reinterpret_cast<char*>(trailer), kTrailerBytes);
    out = checkTrailer(haveTrailer ? trailer : nullptr, length);
    if (out.result != ImageLoad::Accepted) return out;
    auto image = std::const_pointer_cast<FirmwareImage>(out.image);
    // The length was checked against kMaxDataLength, so this allocates at most 58,720,228 bytes.
    image->data.resize(std::size_t(out.dataLength));
    if (!in.seekg(0) ||
        !in.read(reinterpret_cast<char*>(image->data.data()), std::streamsize(out.dataLength))) {
        out.result = ImageLoad::CannotOpen;
        out.error = "The file cannot be read.";
        // Drops the partly filled image, so that one is present only with Accepted.
        out.image.reset();
    }
    return out;
}

}  // namespace tovrel
