// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/Trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "midi/MessageText.h"

namespace tovrel::midi {

// Turns MIDI messages and step texts into JSON lines and appends them to a file. Both writeMessage
// overloads and writeStep build the tail of the object, closing brace included, before any lock is
// taken; writeLine then puts the time and program fields in front and writes the line under
// mutex_. open and close keep enabled_ in step with fd_, and writeLine looks at fd_ again because
// a close may come after the caller's enabled check.
TraceSink processTraceSink;

namespace {

// The program's start, as near as the steady clock can tell it.
const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

std::string utcNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The remainder is 0 to 999 from 1970 on; a clock set earlier gives a negative one, which is
    // printed as 000 below so that the field keeps three digits.
    const long ms = long(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(text + n, sizeof text - n, ".%03ldZ", ms < 0 ? 0 : ms);
    return text;
}

// The length of the UTF-8 sequence at `s` (of `n` bytes), or 0 when it is not one.
std::size_t utf8Length(const unsigned char* s, std::size_t n) {
    const unsigned char c = s[0];
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) return 1;
    // C0 and C1 could only begin overlong two-byte forms, so they are refused here and the check
    // at the end needs no case for length 2.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes would be read.
    if (n < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

}  // namespace

std::size_t shortMessageLength(std::uint32_t packed) {
    const std::uint8_t status = packed & 0xFF;
    if (status < 0x80) return 3;  // no status byte: show all that came
    // Channel messages carry two data bytes except C0 to DF, which carry one: 0x545190 has status
    // 90 and length 3, 0x05C0 has status C0 and length 2.
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2) return 3;
    if (status < 0xE0 || status == 0xF1 || status == 0xF3) return 2;
    return 1;
}

std::string hexBytes(const std::uint8_t* data, std::size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    if (!data || size == 0) return out;
    // Two digits and a space for each byte, one more than is used since no space leads.
    out.reserve(size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        if (i) out += ' ';
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0F];
    }
    return out;
}

std::string jsonString(std::string_view text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = s[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kDigits[c >> 4];
            out += kDigits[c & 0x0F];
        } else if (c >= 0x80) {
            const std::size_t len = utf8Length(s + i, text.size() - i);
            if (len == 0) {
                out += "\\ufffd";
                ++i;
                continue;
            }
            out.append(text.data() + i, len);
            i += len;
            continue;
        } else {
            out += char(c);
        }
        ++i;
    }
    out += '"';
    return out;
}

TraceSink::~TraceSink() {
    close();
}

std::string TraceSink::open(const std::string& path, std::string program) {
    // Closing first means that a failed open leaves no trace open, not even the earlier one.
    close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    {
        std::lock_guard<std::mutex> g(mutex_);
        fd_ = fd;
        program_ = std::move(program);
    }
    // Raised only once fd_ and program_ are set, so callers don't build texts for a file that
    // failed to open.
    enabled_.store(true, std::memory_order_relaxed);
    return {};
}

void TraceSink::close() {
    // Lowered before the lock is taken, so that new calls stop early; a line being written is
    // waited for, and a later one finds fd_ at -1.
    enabled_.store(false, std::memory_order_relaxed);
    std::lock_guard<std::mutex> g(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TraceSink::writeMessage(Direction direction, std::string_view port, const std::uint8_t* data,
                             std::size_t size) {
    std::string fields = "\"direction\":";
    fields += direction == Direction::In ? "\"in\"" : "\"out\"";
    fields += ",\"port\":" + jsonString(port);
    // Null data counts as no bytes whatever `size` says, which agrees with the empty text from
    // hexBytes.
    fields += ",\"length\":" + std::to_string(data ? size : 0);
    fields += ",\"bytes\":\"" + hexBytes(data, size) + "\"";
    // What it is, in the words the editor's MIDI monitor uses.
    fields += ",\"meaning\":" + jsonString(describeMessage(data, data ? size : 0, direction)) + "}";
    writeLine(fields);
}

void TraceSink::writeMessage(Direction direction, std::string_view port, const MidiMessage& m) {
    if (m.isSysEx) {
        writeMessage(direction, port, m.data, m.size);
        return;
    }
    // The status is the lowest byte: 0x545190 unpacks to 90 51 54.
    const std::uint8_t bytes[3] = {std::uint8_t(m.packed), std::uint8_t(m.packed >> 8),
                                   std::uint8_t(m.packed >> 16)};
    writeMessage(direction, port, bytes, shortMessageLength(m.packed));
}

void TraceSink::writeStep(const char* what, std::string_view text) {
    writeLine("\"step\":" + jsonString(what) + ",\"text\":" + jsonString(text) + "}");
}

void TraceSink::writeLine(const std::string& fields) {
    // Held while the clocks are read as well, so "ms" never runs backwards between the lines of
    // one sink.
    std::lock_guard<std::mutex> g(mutex_);
    if (fd_ < 0) return;
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - kProgramStart)
                             .count();
    std::string line = "{\"t\":\"" + utcNow() + "\",\"ms\":" + std::to_string(ms) +
                       ",\"program\":" + jsonString(program_) + "," + fields + "\n";
    // One write per line: with O_APPEND the line lands whole at the file's end, also while
    // another program appends to the same file.
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // a full disk: the trace goes on as far as it can
        // After a partial write the next pass sends only what remains.
        p += n;
        left -= std::size_t(n);
    }
}

}  // namespace tovrel::midi
