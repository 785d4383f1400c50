// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of the MIDI link: the identify exchange, the test that sorts received SysEx
// messages, and the ring that collects them. Plain functions over bytes, no port or thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/models/ModelDescriptor.h"

namespace tovrel {

constexpr std::size_t kIdentifyReplyBytes = 15;
constexpr std::size_t kDumpBytes = 300;  // presetDump, and the largest piece the link handles
constexpr std::size_t kRingBytes = 1024;

// F0 7E 00 08 ss F7, ss the identify byte of the model named exactly `modelText` (03 for the
// Zunic), or 02 when the text names no model.
std::array<std::uint8_t, 6> identifyRequest(const char* modelText);

// The code of the model an identify reply names, or 0 when the bytes are no identify reply.
// A reply is exactly 15 bytes long; bytes 2 and 9 to 13 are not looked at.
int identifyCode(const std::uint8_t* data, std::size_t len);

enum class SysExKind { NotSysEx = 0, IdentifyReply = 1, Other = 2 };
// How the link treats one received piece: by its first byte and the identify test.
SysExKind classifyBytes(const std::uint8_t* data, std::size_t len);

// The collector of received SysEx bytes: 1024 bytes written round, read from its first byte.
class SysExRing {
public:
    // Appends data[0], then data[1]... until a byte from data[1] on is F7 (not appended) or
    // `len` bytes have been appended. Returns the number of bytes appended.
    std::size_t collect(const std::uint8_t* data, std::size_t len);

    const std::array<std::uint8_t, kRingBytes>& bytes() const { return bytes_; }
    // Bytes appended so far, modulo 2^32 (a multiple of the ring size, so the position stays
    // right across the wrap).
    std::uint32_t writeIndex() const { return writeIndex_; }

private:
    std::array<std::uint8_t, kRingBytes> bytes_{};
    std::uint32_t writeIndex_ = 0;
};

}  // namespace tovrel
