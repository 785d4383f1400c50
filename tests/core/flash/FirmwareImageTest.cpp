// SPDX-License-Identifier: GPL-3.0-or-later
// Image files: the trailer checks, the texts and the packet count, from files on disk and from
// memory alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/flash/FirmwareImage.h"

using namespace tovrel;

namespace {

// Builds image files from patterned data and a 15-byte trailer, loads them and compares the
// outcome with what the trailer and the length call for. The main test runs each row through the
// loader for memory and the one for files, with the same expectations for both. The others check
// the largest length, using a sparse file, and paths that cannot be read. The trailer is 5 header
// bytes, 3 version bytes, 2 fixed bytes and 5 magic bytes, which is where the 15 in the tests
// comes from.
Bytes trailer(std::string header = "ABCDE", std::string version = "105",
              std::string magic = "Zerix") {
    Bytes t(header.begin(), header.end());
    t.insert(t.end(), version.begin(), version.end());
    t.insert(t.end(), {0x01, 0x02});
    t.insert(t.end(), magic.begin(), magic.end());
    return t;
}

// The data runs 3, 10, 17 and so on modulo 256 and repeats only after 256 bytes, so a copy that is
// shifted by a few bytes does not compare equal. A length of 0 gives the trailer alone.
Bytes file(std::size_t dataLength, const Bytes& t = trailer()) {
    Bytes f(dataLength);
    for (std::size_t i = 0; i < dataLength; ++i) f[i] = std::uint8_t(i * 7 + 3);
    f.insert(f.end(), t.begin(), t.end());
    return f;
}

// Owns a file on disk for the length of a test. The descriptor is closed in the constructor, so
// the loader opens the finished file by its path.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes) {
        char name[] = "/tmp/skelda-imageXXXXXX";
        // mkstemp writes the final name over the X characters, so the name is a writable array and
        // is copied to `path` only afterwards.
        int fd = mkstemp(name);
        path = name;
        if (fd < 0) return;
        if (!bytes.empty()) {
            EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        close(fd);
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

}  // namespace

TEST(FirmwareImage, FilesAreCheckedAsTheTrailerSays) {
    using namespace std::string_literals;
    const Bytes t = trailer();
    // For rejected rows blockCount is just a filler: the loop moves on before comparing it, as
    // there is no image.
    struct Row {
        const char* what;
        Bytes bytes;
        ImageLoad::Result result;
        bool textsShown;
        std::string version, description;
        unsigned blockCount;
    } rows[] = {
        {"empty file", {}, ImageLoad::Rejected, false, "", "", 0},
        {"14 bytes", Bytes(t.begin() + 1, t.end()), ImageLoad::Rejected, false, "", "", 0},
        {"trailer only: texts shown, then refused", file(0), ImageLoad::Rejected, true, "V1.05",
         "ABCDE,V1.05,Firmware,no init", 0},
        {"magic differs in case", file(100, trailer("ABCDE", "105", "zerix")), ImageLoad::Rejected,
         false, "", "", 0},
        {"magic with two letters swapped", file(100, trailer("ABCDE", "105", "Zerxi")),
         ImageLoad::Rejected, false, "", "", 0},
        {"zero in the header reads as a blank", file(1, trailer("AB\0DE"s, "105")),
         ImageLoad::Accepted, true, "V1.05", "AB DE,V1.05,Firmware,no init", 1},
        {"zero in the version ends both texts",
         file(1, trailer("ABCDE",
                         "1\0"
                         "5"s)),
         ImageLoad::Accepted, true, "V1.", "ABCDE,V1.", 1},
        {"zero as first version character",
         file(1, trailer("ABCDE",
                         "\0"
                         "05"s)),
         ImageLoad::Accepted, true, "V", "ABCDE,V", 1},
        {"28 bytes, one packet", file(28), ImageLoad::Accepted, true, "V1.05",
         "ABCDE,V1.05,Firmware,no init", 1},
        {"29 bytes, two packets", file(29), ImageLoad::Accepted, true, "V1.05",
         "ABCDE,V1.05,Firmware,no init", 2},
        {"2800 bytes", file(2800), ImageLoad::Accepted, true, "V1.05",
         "ABCDE,V1.05,Firmware,no init", 100},
        {"2801 bytes", file(2801), ImageLoad::Accepted, true, "V1.05",
         "ABCDE,V1.05,Firmware,no init", 101},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempFile f(row.bytes);
        for (const ImageLoad& load :
             {loadImageBytes(row.bytes.data(), row.bytes.size()), loadImageFile(f.path)}) {
            EXPECT_EQ(load.result, row.result);
            // The length is reported for rejected files too and can be negative: -15 for the empty
            // file and -1 for the one of 14 bytes.
            EXPECT_EQ(load.dataLength, std::int64_t(row.bytes.size()) - 15);
            // The magic alone decides whether texts are shown, so the file with only a trailer is
            // rejected and still has its texts.
            EXPECT_EQ(load.magicOk, row.textsShown);
            EXPECT_EQ(load.version, row.version);
            EXPECT_EQ(load.description, row.description);
            // Fatal on a mismatch, because the checks below use the image.
            ASSERT_EQ(load.image != nullptr, row.result == ImageLoad::Accepted);
            if (!load.image) continue;
            // Packets hold 28 bytes and the count is rounded up: 2800 bytes make 100 packets, 2801
            // make 101.
            EXPECT_EQ(load.image->blockCount, row.blockCount);
            EXPECT_EQ(load.image->data, Bytes(row.bytes.begin(), row.bytes.end() - 15));
            // The header is kept byte for byte. The zero in "AB\0DE" becomes a blank in the
            // description only.
            EXPECT_EQ(Bytes(load.image->deviceHeader.begin(), load.image->deviceHeader.end()),
                      Bytes(row.bytes.end() - 15, row.bytes.end() - 10));
        }
    }
}

TEST(FirmwareImage, PacketCountMustFitThreeSevenBitGroups) {
    EXPECT_EQ(blockCountFor(1), 1u);
    // The largest length fills the last permitted packet to its end, so a single byte more needs
    // another one and reaches the limit.
    EXPECT_EQ(blockCountFor(kMaxDataLength), kBlockCountLimit - 1);
    EXPECT_EQ(blockCountFor(kMaxDataLength + 1), kBlockCountLimit);

    // A sparse file one byte too long: refused from its length, its data never read.
    TempFile f({});
    {
        std::fstream out(f.path, std::ios::in | std::ios::out | std::ios::binary);
        // The trailer's 15 bytes end exactly at kMaxFileLength + 1. The skipped part becomes a
        // hole that reads as zeros.
        out.seekp(std::streamoff(kMaxFileLength + 1 - 15));
        Bytes t = trailer();
        out.write(reinterpret_cast<const char*>(t.data()), std::streamsize(t.size()));
    }
    ImageLoad load = loadImageFile(f.path);
    EXPECT_EQ(load.result, ImageLoad::Rejected);
    // Shows that the trailer was read and accepted, so the length is the reason for the refusal.
    EXPECT_TRUE(load.magicOk);
    EXPECT_EQ(load.dataLength, std::int64_t(kMaxDataLength + 1));
    EXPECT_EQ(load.image, nullptr);
}

TEST(FirmwareImage, UnreadableFileSaysWhy) {
    ImageLoad load = loadImageFile("/nonexistent/skelda.bin");
    EXPECT_EQ(load.result, ImageLoad::CannotOpen);
    EXPECT_FALSE(load.error.empty());
    // A directory exists but cannot be read as a file, and is reported like a missing one.
    EXPECT_EQ(loadImageFile("/tmp").result, ImageLoad::CannotOpen);
}
