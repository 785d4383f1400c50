// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/PortsByName.h"

#include <cctype>
#include <utility>
#include <vector>

namespace tovrel::midi {

namespace {

// Looks up MIDI ports by name and works out which output belongs to the same device as a given
// input. Exact lookups compare names through splitAddress, which sets the client number aside but
// keeps the port number; pairing compares the coarser text that deviceKey makes. NamedPortPair
// builds on the exact lookup and resolves its names again when ports are counted, named or opened.
// The one number it keeps is that of the input it opened, which closing and the open check then
// use.
bool matches(const std::string& name, const std::string& text, NameMatch match) {
    // std::string::find finds an empty text at position 0, so without this line an unset name
    // would match the first port.
    if (text.empty()) return false;
    return match == NameMatch::Exact ? samePort(name, text) : name.find(text) != std::string::npos;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

namespace {

// The name without " CLIENT:PORT" at its very end, and the port number ("" without an address).
std::pair<std::string, std::string> splitAddress(const std::string& name) {
    // Gives the index where the run of digits ending just before `end` starts, or `end` itself
    // when no digit stands there.
    const auto digitsBefore = [&](std::size_t end) {
        std::size_t b = end;
        while (b > 0 && isDigit(name[b - 1])) --b;
        return b;
    };
    const std::size_t portStart = digitsBefore(name.size());
    // For "Tovrel Quibo:Tovrel Quibo 128:0" portStart is 30 with the colon at 29, and clientStart
    // is 26 with the blank at 25: the result is the first 25 characters and "0". The tests against
    // 0 keep the index before the digits in range.
    if (portStart == name.size() || portStart == 0 || name[portStart - 1] != ':') return {name, ""};
    const std::size_t clientStart = digitsBefore(portStart - 1);
    if (clientStart == portStart - 1 || clientStart == 0 || name[clientStart - 1] != ' ')
        return {name, ""};
    return {name.substr(0, clientStart - 1), name.substr(portStart)};
}

}  // namespace

std::string withoutAddress(const std::string& name) {
    return splitAddress(name).first;
}

// "A:B 128:0" and "A:B 129:0" are the same port, "A:B 128:1" is another. A name without an address
// differs from the same name with one, as its port part is empty.
bool samePort(const std::string& a, const std::string& b) {
    // The client's number changes; the port's number within its client does not.
    return a == b || splitAddress(a) == splitAddress(b);
}

// Where several names match, the lowest device number wins.
std::optional<unsigned> findInput(MidiPorts& ports, const std::string& text, NameMatch match) {
    for (unsigned i = 0, n = ports.inputCount(); i < n; ++i)
        if (matches(ports.inputName(i), text, match)) return i;
    return std::nullopt;
}

std::optional<unsigned> findOutput(MidiPorts& ports, const std::string& text, NameMatch match) {
    for (unsigned o = 0, n = ports.outputCount(); o < n; ++o)
        if (matches(ports.outputName(o), text, match)) return o;
    return std::nullopt;
}

namespace {

bool isDigits(const std::string& s, std::size_t from, std::size_t to) {
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isDirectionWord(const std::string& word) {
    static const char* const kWords[] = {"in",      "out",      "input",     "output",
                                         "capture", "playback", "(capture)", "(playback)"};
    const std::string w = lower(word);
    for (const char* k : kWords)
        if (w == k) return true;
    return false;
}

}  // namespace

// "Tovrel Quibo-01:Tovrel Quibo out 129:0" first loses " 129:0", then "-01", then the word "out",
// and gives "Tovrel Quibo:Tovrel Quibo". The address must go first, or its digits would stay in
// the key as a word. Direction words are compared without regard to case; the other words keep
// theirs.
std::string deviceKey(const std::string& portName) {
    std::string name = portName;
    // "client:port 128:0": the sequencer's numbers.
    if (const auto blank = name.find_last_of(' '); blank != std::string::npos) {
        const auto colon = name.find(':', blank);
        if (colon != std::string::npos && isDigits(name, blank + 1, colon) &&
            isDigits(name, colon + 1, name.size()))
            name.erase(blank);
    }
    // "client-01:port": a second client of the same name.
    if (const auto colon = name.find(':'); colon != std::string::npos && colon >= 3 &&
                                           name[colon - 3] == '-' &&
                                           isDigits(name, colon - 2, colon))
        name.erase(colon - 3, 3);
    // Words, without the direction ones, one blank apart.
    std::string key;
    std::size_t at = 0;
    while (at < name.size()) {
        while (at < name.size() && name[at] == ' ') ++at;
        std::size_t end = at;
        while (end < name.size() && name[end] != ' ') ++end;
        if (end > at) {
            std::string word = name.substr(at, end - at);
            // "(capture):" as a bridge names its clients: the colon stays.
            const bool colon = word.size() > 1 && word.back() == ':';
            if (isDirectionWord(colon ? word.substr(0, word.size() - 1) : word))
                word = colon ? ":" : "";
            if (!word.empty()) key += (key.empty() ? "" : " ") + word;
        }
        at = end;
    }
    return key;
}

std::optional<unsigned> pairedOutput(MidiPorts& ports, const std::string& inputName) {
    const std::string key = deviceKey(inputName);
    // A name made of direction words alone has an empty key; without this test, "Input" would pair
    // with any output that has an empty key too.
    if (key.empty()) return std::nullopt;
    std::optional<unsigned> found;
    for (unsigned o = 0, n = ports.outputCount(); o < n; ++o) {
        if (deviceKey(ports.outputName(o)) != key) continue;
        if (found) return std::nullopt;  // two of one name
        found = o;
    }
    return found;
}

NamedPortPair::NamedPortPair(MidiPorts& ports, std::string inputName, std::string outputName)
    : ForwardingPorts(ports),
      inputName_(std::move(inputName)),
      outputName_(std::move(outputName)) {}

std::optional<unsigned> NamedPortPair::input() {
    return findInput(inner_, inputName_, NameMatch::Exact);
}

std::optional<unsigned> NamedPortPair::output() {
    return findOutput(inner_, outputName_, NameMatch::Exact);
}

unsigned NamedPortPair::inputCount() {
    return input() ? 1 : 0;
}

unsigned NamedPortPair::outputCount() {
    return output() ? 1 : 0;
}

std::string NamedPortPair::inputName(unsigned device) {
    return device == 0 && input() ? inputName_ : std::string();
}

std::string NamedPortPair::outputName(unsigned device) {
    return device == 0 && output() ? outputName_ : std::string();
}

// The number is stored only after the inner open succeeded, so a refused second open leaves the
// first one's number in place for closeInput.
bool NamedPortPair::openInput(unsigned device, InputCallback callback) {
    if (device != 0) return false;
    const auto d = input();
    if (!d || !inner_.openInput(*d, std::move(callback))) return false;
    openedInput_ = d;
    return true;
}

void NamedPortPair::closeInput(unsigned device) {
    // Closed under the number it was opened with, even if the numbering has moved since.
    if (device != 0 || !openedInput_) return;
    inner_.closeInput(*openedInput_);
    openedInput_.reset();
}

bool NamedPortPair::isInputOpen(unsigned device) {
    // Asks under the stored number, not by a new lookup, so the answer concerns the port that was
    // opened.
    return device == 0 && openedInput_ && inner_.isInputOpen(*openedInput_);
}

bool NamedPortPair::openOutput(unsigned device) {
    if (device != 0) return false;
    const auto o = output();
    return o && inner_.openOutput(*o);
}

}  // namespace tovrel::midi
