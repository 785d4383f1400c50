// The bytes of the MIDI link: the identify exchange, the test that sorts received SysEx
// messages, and the ring that collects them. Plain functions over bytes, no port or thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovrel {

// One controller model as the identify exchange and the model choice know it.
struct ModelRow {
    const char* text;        // the `selectedModel` text, "Tovrel Quibo"
    int deviceCode;          // 25, 32, 13, 8
    std::uint8_t subId;      // byte 4 of the identify reply
    std::uint8_t modelByte;  // byte 8 of the identify reply
    int panel;               // stack index of its panel picture
    int firstPage;           // editing page shown first
};

// Quibo, Orlek, Tesmar, Zunic, in the order of the model choice.
extern const std::array<ModelRow, 4> kModelRows;

// The row whose code is `deviceCode`, or nullptr.
const ModelRow* modelByCode(int deviceCode);
// The row whose text equals `text` exactly, or nullptr.
const ModelRow* modelByText(const char* text);

constexpr const char* kWrongDevice = "wrong device";
constexpr std::size_t kIdentifyReplyBytes = 15;
constexpr std::size_t kDumpBytes = 300;  // presetDump, and the largest piece the link handles
constexpr std::size_t kRingBytes = 1024;

// F0 7E 00 08 02 F7, or ... 03 ... when the model text is exactly "Tovrel Zunic".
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
