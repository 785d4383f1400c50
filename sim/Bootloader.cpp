// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Bootloader.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tovrel::sim {

// Plays the loader's side of a firmware update, with faults on request. handle checks the frame,
// take tells discovery, start command and data packet apart, and packet checks, unpacks and stores
// the data. Answers are appended to the caller's list with a delay; being busy is not slept out
// but added to those delays. A start command must come before the packets, which carry a count
// running down to 1. The option parser at the end fills the configuration that sets the expected
// image and the faults.
const Bytes Bootloader::kAck = {0x90, 0x51, 0x54};
const Bytes Bootloader::kNak = {0x90, 0x61, 0x00};

namespace {
constexpr std::uint8_t kCmd[] = {0x51, 0x54, 0x18};

// Three seven-bit bytes, highest first: 00 01 02 is 1 * 128 + 2 = 130. The caller makes sure that
// all three exist.
unsigned count3(const Bytes& m, std::size_t at) {
    return unsigned(m[at]) << 14 | unsigned(m[at + 1]) << 7 | m[at + 2];
}

bool data7(const Bytes& m, std::size_t from, std::size_t to) {
    return std::all_of(m.begin() + long(from), m.begin() + long(to),
                       [](std::uint8_t b) { return b < 0x80; });
}
}  // namespace

Bootloader::Bootloader(BootloaderConfig config) : config_(std::move(config)) {
    rebooted_ = config_.startsInLoader;
}

BootloaderStatus Bootloader::status() const {
    std::lock_guard<std::mutex> g(mutex_);
    return status_;
}

std::int64_t Bootloader::now() const {
    if (config_.nowMs) return config_.nowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// With t 1000, busyUntil_ 1500 and ms 200, the loader is busy until 1700.
void Bootloader::becomeBusy(std::int64_t t, int ms) {
    // Busy from when it gets to this message: now, or when it is done with what came before.
    busyUntil_ = std::max(t, busyUntil_) + ms;
}

// Say the loader is busy until 1500. The message that caused it at 1000 waits 500; one at 1100
// waits 400 + 2 and is answered at 1502; one at 1200 waits 300 + 4 and is answered at 1504. The
// wait is added to a delay the reply already has.
void Bootloader::delayWhileBusy(std::int64_t t, Replies& out, std::size_t first, bool madeBusy) {
    if (t >= busyUntil_) {
        waiting_ = 0;
        return;
    }
    int wait = int(busyUntil_ - t);
    // Messages that waited are answered after the one that made the loader busy, in the order
    // they came; two milliseconds apart, so that replies sent in real time keep that order.
    if (!madeBusy) wait += 2 + 2 * waiting_++;
    for (std::size_t i = first; i < out.size(); ++i) out[i].delayMs += wait;
}

bool Bootloader::handle(const Bytes& m, Replies& out) {
    std::lock_guard<std::mutex> g(mutex_);
    // The length is tested first, so front, back and the fixed positions read in take exist. A
    // message not taken leaves the replies untouched.
    if (m.size() < 9 || m.front() != 0xF0 || m.back() != 0xF7) return false;
    const std::int64_t t = now();
    const std::size_t first = out.size();
    // becomeBusy is called with a positive time and so moves busyUntil_ forward; a changed value
    // therefore means that this message made the loader busy.
    const std::int64_t busyBefore = busyUntil_;
    const bool taken = take(m, out, t);
    if (taken) delayWhileBusy(t, out, first, busyUntil_ != busyBefore);
    return taken;
}

bool Bootloader::take(const Bytes& m, Replies& out, std::int64_t t) {
    // Discovery: F0 <header> 00 00 F7
    if (m.size() == 9 && std::equal(config_.header.begin(), config_.header.end(), m.begin() + 1) &&
        m[6] == 0 && m[7] == 0) {
        Bytes reply{0xF0};
        reply.insert(reply.end(), config_.header.begin(), config_.header.end());
        // Two seven-bit halves: version 205 goes out as 1 and 77.
        reply.push_back(std::uint8_t((config_.version >> 7) & 0x7F));
        reply.push_back(std::uint8_t(config_.version & 0x7F));
        reply.push_back(rebooted_ ? 2 : 1);
        reply.push_back(0xF7);
        rebooted_ = true;
        ++status_.discoveries;
        out.push_back(Reply{std::move(reply), config_.faults.discoveryDelayMs});
        return true;
    }
    // Start command: F0 51 54 18 <count> 29 F7
    if (m.size() == 9 && std::equal(std::begin(kCmd), std::end(kCmd), m.begin() + 1) &&
        m[7] == 0x29 && data7(m, 4, 7)) {
        status_.blockCount = count3(m, 4);
        // A new start throws away the image and begins again at packet 0, while the counts of
        // packets, ACKs and NAKs run on.
        status_.image.clear();
        status_.complete = status_.verified = false;
        ++status_.starts;
        started_ = true;
        if (config_.faults.startBusyMs > 0 && !startBusyDone_) {
            startBusyDone_ = true;
            becomeBusy(t, config_.faults.startBusyMs);
        }
        nextIndex_ = 0;
        out.push_back(Reply{kAck, 0});
        return true;
    }
    // Ten bytes of frame and at least one encoded byte; this also keeps the subtraction of 10 in
    // packet from wrapping.
    if (m.size() >= 11 && std::equal(std::begin(kCmd), std::end(kCmd), m.begin() + 3)) {
        // Decided before the packet is checked, so one that is then refused makes the loader busy
        // as well.
        if (int(nextIndex_) == config_.faults.busyAfterPacket && !packetBusyDone_ &&
            config_.faults.busyMs > 0) {
            packetBusyDone_ = true;
            becomeBusy(t, config_.faults.busyMs);
        }
        return packet(m, out);
    }
    return false;
}

// F0 <sum lo> <sum hi> 51 54 18 <r> <encoded...> F7
bool Bootloader::packet(const Bytes& received, Replies& out) {
    // number counts arrivals, repeats and bad ones included, and drives nakEvery; index is the
    // packet being waited for and drives the other faults.
    const unsigned number = status_.packets++;
    const auto& f = config_.faults;
    const unsigned index = nextIndex_;  // what the host is expected to send
    // Taken but not answered, so the host sees silence; the image does not change.
    if (f.silentFrom >= 0 && int(index) >= f.silentFrom) return true;
    Bytes m = received;
    if (int(index) == f.garblePacket && !garbled_ && m.size() > 10) {
        garbled_ = true;
        // The checksum no longer matches, so the packet gets a NAK; sent again, it passes
        // unharmed.
        m[9] ^= 0x11;  // a damaged byte on the way
    }
    auto nak = [&] {
        ++status_.naks;
        out.push_back(Reply{kNak, 0});
        return true;
    };
    // With nakEvery 3 the third and sixth arrivals are refused, even when good. nextIndex_ stays,
    // so the same packet is expected again.
    if (f.nakEvery > 0 && (number + 1) % unsigned(f.nakEvery) == 0) return nak();

    // What is left after F0, two checksum bytes, three command bytes, three count bytes and F7. A
    // full packet has 32: four groups of eight, which unpack to 28 bytes.
    const std::size_t k = m.size() - 10;
    const unsigned r = count3(m, 6);
    std::uint16_t sum = 0;
    // Covers command, count and data, but not the checksum or F7. A sum of 437 must arrive as 35
    // 03 in hex, low seven bits first.
    for (std::size_t i = 3; i < m.size() - 1; ++i) sum = std::uint16_t(sum + m[i]);
    const bool sumOk = m[1] == (sum & 0x7F) && m[2] == ((sum >> 7) & 0x7F);
    if (!started_ || !data7(m, 1, m.size() - 1) || !sumOk || k > 32 || r == 0 ||
        r > status_.blockCount)
        return nak();
    // r counts down: of 10 blocks, r 10 is packet 0 and r 1 is packet 9. The check above keeps r
    // within the block count, so this cannot wrap.
    const unsigned got = status_.blockCount - r;
    // The next packet, or the previous one again when its ACK was lost.
    const bool repeat = nextIndex_ > 0 && got == nextIndex_ - 1;
    if (got != nextIndex_ && !repeat) return nak();
    // Just the last packet may be short, since the offset below takes 28 bytes for each one before
    // it.
    if (r > 1 && k != 32) return nak();
    // Unpack: per group a byte of top bits, then up to seven bytes.
    Bytes data;
    for (std::size_t g = 9; g < 9 + k; g += 8) {
        // Bit 6 holds the top bit of the group's first byte, bit 0 that of the seventh: tops 40
        // with a first byte 10 gives 90 (hex). The last group may be shorter.
        const std::uint8_t tops = m[g];
        for (std::size_t i = 1; i < 8 && g + i < 9 + k; ++i)
            data.push_back(std::uint8_t(m[g + i] | ((tops >> (7 - i)) & 1) << 7));
    }
    const std::size_t offset = std::size_t(got) * 28;
    if (status_.image.size() < offset + data.size()) status_.image.resize(offset + data.size());
    std::copy(data.begin(), data.end(), status_.image.begin() + long(offset));
    // A repeat is written to the same place again and acknowledged, but does not move the loader
    // on.
    if (!repeat) ++nextIndex_;
    if (r == 1) {
        status_.complete = true;
        status_.image.resize(offset + data.size());
        // Stays false when no expected image was given.
        status_.verified = config_.expected && *config_.expected == status_.image;
    }
    // The data is already stored; just the ACK is lost. The host's second try then counts as a
    // repeat and is acknowledged.
    if (int(got) == f.dropAckOf && !dropped_) {
        dropped_ = true;
        return true;
    }
    ++status_.acks;
    out.push_back(Reply{kAck, 0});
    return true;
}

const char* const kBootloaderUsage =
    "Firmware loader:\n"
    "  --image FILE        expect this firmware file (.bin): its header is the loader's, its\n"
    "                      data what must arrive; exit status 0 only when it did, else 3\n"
    "  --boot-header HEX   the loader's five header bytes (10 hex digits)\n"
    "  --boot-version N    the version it reports (default 205)\n"
    "  --in-loader         play a controller left in its loader by an interrupted update:\n"
    "                      discovery is answered in loader mode (2) at once, and the\n"
    "                      identify exchange and preset requests not at all\n"
    "  --nak-every K       NAK every K-th packet\n"
    "  --drop-ack N        drop the first ACK of packet N\n"
    "  --garble N          packet N arrives damaged once\n"
    "  --silent-from N     answer nothing from packet N on\n"
    "  --discovery-delay MS  answer discovery MS milliseconds late\n"
    "  --busy-after N      be busy after packet N first arrives (for --busy-ms), then answer\n"
    "                      everything that came meanwhile in order\n"
    "  --busy-ms MS        how long --busy-after keeps the loader busy\n"
    "  --start-busy MS     be busy MS milliseconds after the start command (erasing)\n";

int takeBootloaderOption(int argc, char** argv, int& i, BootloaderConfig& c, std::string& error) {
    const std::string a = argv[i];
    struct Number {
        const char* name;
        // known and the assignment at the end both search this table, so another plain number
        // option needs just a row here.
        int* target;
    } numbers[] = {{"--nak-every", &c.faults.nakEvery},
                   {"--drop-ack", &c.faults.dropAckOf},
                   {"--garble", &c.faults.garblePacket},
                   {"--silent-from", &c.faults.silentFrom},
                   {"--discovery-delay", &c.faults.discoveryDelayMs},
                   {"--busy-after", &c.faults.busyAfterPacket},
                   {"--busy-ms", &c.faults.busyMs},
                   {"--start-busy", &c.faults.startBusyMs}};
    if (a == "--in-loader") {
        c.startsInLoader = true;
        return 1;
    }
    const bool known = a == "--image" || a == "--boot-header" || a == "--boot-version" ||
                       std::any_of(std::begin(numbers), std::end(numbers),
                                   [&](const Number& n) { return a == n.name; });
    // Returns before i moves, so the caller can try the argument elsewhere.
    if (!known) return 0;
    if (i + 1 >= argc) {
        error = a + " needs a value";
        return -1;
    }
    const std::string v = argv[++i];
    // The whole text must be a number: "12x" and "" are refused, and a value too large for strtol
    // comes back as the largest long, above max.
    auto number = [&](long max, long& out) {
        char* end = nullptr;
        out = std::strtol(v.c_str(), &end, 10);
        return !v.empty() && *end == 0 && out >= 0 && out <= max;
    };
    long n = 0;
    if (a == "--image") {
        std::ifstream in(v, std::ios::binary);
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) file.clear();
        if (file.size() < 16 || std::memcmp(file.data() + file.size() - 5, "Zerix", 5) != 0) {
            error = "--image: '" + v + "' is not a firmware file";
            return -1;
        }
        // The last 15 bytes are not image: the five header bytes, five that are skipped here, and
        // the five-letter mark just checked. A file of 2815 bytes gives an image of 2800, or 100
        // full packets.
        const std::size_t length = file.size() - 15;
        // Copied before resize cuts the tail off. --boot-header writes the same field, so the
        // later of the two options wins.
        std::copy(file.begin() + long(length), file.begin() + long(length) + 5, c.header.begin());
        file.resize(length);
        c.expected = std::move(file);
    } else if (a == "--boot-header") {
        if (v.size() != 10 || v.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            error = "--boot-header needs 10 hex digits";
            return -1;
        }
        // 544F56524C gives the letters TOVRL; the digits were checked above.
        for (int b = 0; b < 5; ++b)
            c.header[b] = std::uint8_t(std::strtol(v.substr(b * 2, 2).c_str(), nullptr, 16));
    } else if (a == "--boot-version") {
        // The largest value that fits the two seven-bit bytes of the discovery reply.
        if (!number(16383, n)) {
            error = "--boot-version needs 0-16383";
            return -1;
        }
        c.version = unsigned(n);
    } else {
        if (!number(600000, n)) {
            error = a + " needs a number (0-600000)";
            return -1;
        }
        for (auto& num : numbers)
            if (a == num.name) *num.target = int(n);
    }
    return 1;
}

}  // namespace tovrel::sim
