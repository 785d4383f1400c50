// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/PresetStore.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <stdexcept>

#include "midi/ManufacturerId.h"

namespace tovrel::sim {

namespace {

// How the controller stores one control.
enum class Codec {
    CcChannel,       // Quibo knobs and slider, Orlek knob and sliders: cc, channel
    OrlekButton,     // cc, channel, mode 00/01
    QuiboNotePad,    // note, mode 00 toggle / 02 momentary, channel
    QuiboCcPad,      // cc, mode 01 toggle / 03 momentary / 07 program change, channel
    QuiboTransport,  // 00 cc | 01 function, mode 01/03, channel
    QuiboMaster,     // 00 cc | 01 05 (master volume), channel
    // The constant bytes here and in the other seven- and eight-byte records are written by put
    // but not looked at by get, so a stored write that carries other values there still decodes.
    TesmarControl,   // 00 cc ch 00 7F 00 00
    TesmarNotePad,   // 00 note ch 00 7F 00 00 mode
    TesmarCcPad,     // 00 cc ch 00 7F 00 00 mode
    TesmarButton,    // 00 cc | 01 note | 02 function, ch, mode 00/01
    ZunicControl,    // 00 cc ch 00 00 00 7F
    ZunicButton,     // 00 cc | 02 note, ch, mode 01/03
    ZunicFunction,   // 00 cc | 02 note | 03 function, ch, mode 01/03
};

// Ties a control's name to its record in the message. The record's length follows from the codec,
// and a record must end before the closing F7, because put and get index from `at` without looking
// at the message length.
struct Slot {
    std::string name;
    Codec codec;
    int at;          // first byte, counted from F0
    int strip = -1;  // Zunic: the strip whose channel the control shares
};

struct Protocol {
    Model model;
    std::uint8_t modelByte, requestCode;
    std::size_t length;
    std::uint8_t header[3];
    bool numbered;  // byte 9 is the preset number; else the body starts there
    int readFirst, readLast, writeFirst, writeLast;
};

const Protocol& protocol(Model m) {
    static const Protocol p[] = {
        {Model::Quibo, 0x35, 0x01, 101, {0x00, 0x00, 0x54}, true, 0, 3, 0, 3},
        {Model::Orlek, 0x45, 0x05, 25, {0x01, 0x00, 0x0F}, false, 0, 0, 0, 0},
        {Model::Tesmar, 0x55, 0x05, 288, {0x01, 0x02, 0x16}, true, 0, 4, 1, 4},
        {Model::Zunic, 0x25, 0x01, 281, {0x00, 0x02, 0x10}, true, 0, 4, 1, 4},
    };
    const auto* found =
        std::find_if(std::begin(p), std::end(p), [&](const Protocol& r) { return r.model == m; });
    if (found == std::end(p)) throw std::logic_error("tovrel-sim: a model without its protocol");
    return *found;
}

std::string num(const char* what, int n) {
    return what + std::to_string(n);
}

// Lists the records in body order. The order matters beyond the listing: factory passes each
// slot's index to factoryControl, so inserting or moving a slot changes the factory values of
// those after it.
std::vector<Slot> buildSlots(Model m) {
    static const char* const transport[] = {"Rev", "FF", "Stop", "Play", "Rec"};
    std::vector<Slot> s;
    switch (m) {
        case Model::Quibo: {
            static const char* const banks[] = {" (Note A)", " (Note B)", " (CC A)", " (CC B)"};
            for (int k = 1; k <= 8; ++k) s.push_back({num("E", k), Codec::CcChannel, 8 + 2 * k});
            s.push_back({"Modulation slider", Codec::CcChannel, 26});
            // Pads take three bytes each, and `at` runs on through both loops. Pad 2 (CC A) is the
            // tenth pad, so it stands at 28 + 9 * 3 = 55; the last pad ends at byte 75, right
            // before the transport records.
            int at = 28;
            for (int b = 0; b < 4; ++b)
                for (int p = 1; p <= 4; ++p, at += 3)
                    s.push_back({num("Pad ", p) + banks[b],
                                 b < 2 ? Codec::QuiboNotePad : Codec::QuiboCcPad, at});
            for (int i = 0; i < 5; ++i)
                s.push_back({transport[i], Codec::QuiboTransport, 76 + 4 * i});
            s.push_back({"Master encoder", Codec::QuiboMaster, 96});
            break;
        }
        // Without a preset number the body starts at byte 9. Bytes 15 to 19 and 23 belong to no
        // slot: they are zero in a factory dump, and a write replaces them without their being
        // decoded.
        case Model::Orlek:
            s = {{"Knob", Codec::CcChannel, 9},
                 {"Data", Codec::CcChannel, 11},
                 {"Modulation", Codec::CcChannel, 13},
                 {"CC Button", Codec::OrlekButton, 20}};
            break;
        case Model::Tesmar: {
            for (int k = 1; k <= 6; ++k)
                s.push_back({num("E", k), Codec::TesmarControl, 3 + 7 * k});
            s.push_back({"Crossfader", Codec::TesmarControl, 52});
            s.push_back({"Master encoder", Codec::TesmarControl, 59});
            // Each pad has two independent records, one a layer. P1 has its note at 66 and its
            // controller at 170, which is 13 * 8 = 104 bytes later.
            for (int p = 1; p <= 13; ++p)
                s.push_back({num("P", p) + " (note layer)", Codec::TesmarNotePad, 58 + 8 * p});
            for (int p = 1; p <= 13; ++p)
                s.push_back({num("P", p) + " (CC layer)", Codec::TesmarCcPad, 162 + 8 * p});
            const char* const buttons[] = {"STOP", "PLAY", "REC"};
            for (int i = 0; i < 3; ++i) s.push_back({buttons[i], Codec::TesmarButton, 274 + 4 * i});
            break;
        }
        case Model::Zunic: {
            for (int k = 0; k < 8; ++k)
                s.push_back({num("Knob ", k + 1), Codec::ZunicControl, 10 + 7 * k, k});
            for (int k = 0; k < 8; ++k)
                s.push_back({num("Fader ", k + 1), Codec::ZunicControl, 66 + 7 * k, k});
            s.push_back({"Crossfader", Codec::ZunicControl, 122});
            const char* const strips[] = {"Mute ", "Solo ", "Record "};
            // Each group of eight buttons fills 32 bytes. Solo 3 has g = 1 and k = 2, so it stands
            // at 129 + 32 + 8 = 169; its strip 2 gives it the same factory channel as Knob 3 and
            // Fader 3.
            for (int g = 0; g < 3; ++g)
                for (int k = 0; k < 8; ++k)
                    s.push_back(
                        {num(strips[g], k + 1), Codec::ZunicButton, 129 + 32 * g + 4 * k, k});
            for (int n = 1; n <= 5; ++n)
                s.push_back({num("F", n), Codec::ZunicFunction, 221 + 4 * n});
            for (int i = 0; i < 5; ++i)
                s.push_back({transport[i], Codec::ZunicFunction, 245 + 4 * i});
            s.push_back({"Ch-", Codec::ZunicButton, 265});
            s.push_back({"Ch+", Codec::ZunicButton, 269});
            s.push_back({"Master encoder", Codec::ZunicControl, 273});
            break;
        }
    }
    return s;
}

const std::vector<Slot>& slots(Model m) {
    static const std::map<Model, std::vector<Slot>> all = [] {
        std::map<Model, std::vector<Slot>> built;
        for (Model model : models()) built[model] = buildSlots(model);
        return built;
    }();
    return all.at(m);
}

// Mode codes by mode; -1 where the controller has none.
const int kNotePadModes[3] = {0x00, 0x02, -1};
const int kCcPadModes[3] = {0x01, 0x03, 0x07};
const int kButtonModes[3] = {0x01, 0x03, -1};
const int kPlainModes[3] = {0x00, 0x01, -1};

// Falls back to 0x00 for a mode that is out of range or that the controller lacks. In the note pad
// and plain tables 0x00 means toggle; in the other two it is no code at all, so get would return
// nullopt for it.
std::uint8_t modeByte(const int (&codes)[3], int mode) {
    return mode >= 0 && mode < 3 && codes[mode] >= 0 ? std::uint8_t(codes[mode]) : 0x00;
}
// The result -2 keeps an unknown code apart from the -1 of a control without a mode. A -1 entry
// cannot match, since b is 0 to 255. With kCcPadModes, 0x07 gives 2 and 0x00 gives -2.
int modeOf(const int (&codes)[3], std::uint8_t b) {
    for (int m = 0; m < 3; ++m)
        if (codes[m] == b) return m;
    return -2;  // unknown code
}

using K = Control::Kind;

// Kind bytes of the button records: controller, note, function (-1: none).
struct Kinds {
    int controller, note, function;
};
const Kinds kQuiboKinds = {0x00, -1, 0x01};
const Kinds kTesmarKinds = {0x00, 0x01, 0x02};
const Kinds kZunicKinds = {0x00, 0x02, -1};
const Kinds kZunicFunctionKinds = {0x00, 0x02, 0x03};

// A kind the table lacks becomes 0x00, the controller code in all these tables: a note given to a
// Quibo transport button would be stored as a controller.
std::uint8_t kindByte(const Kinds& k, K kind) {
    int v = kind == K::Controller ? k.controller : kind == K::Note ? k.note : k.function;
    return std::uint8_t(v < 0 ? 0 : v);
}
// The same byte differs by table: 0x02 is a function for a Tesmar button but a note for a Zunic
// one. The controller code needs no test for -1 because each table has one.
std::optional<K> kindOf(const Kinds& k, std::uint8_t b) {
    if (b == k.controller) return K::Controller;
    if (k.note >= 0 && b == k.note) return K::Note;
    if (k.function >= 0 && b == k.function) return K::Function;
    return std::nullopt;
}

// Overwrites just the slot's own record, in a message that must already have the model's full
// length. The kind is stored only for codecs with a kind byte; for the others get derives it from
// the codec.
void put(Bytes& m, const Slot& s, const Control& c) {
    std::uint8_t* b = m.data() + s.at;
    switch (s.codec) {
        case Codec::CcChannel:
            b[0] = c.number, b[1] = c.channel;
            break;
        case Codec::OrlekButton:
            b[0] = c.number, b[1] = c.channel, b[2] = modeByte(kPlainModes, c.mode);
            break;
        case Codec::QuiboNotePad:
            b[0] = c.number, b[1] = modeByte(kNotePadModes, c.mode), b[2] = c.channel;
            break;
        case Codec::QuiboCcPad:
            b[0] = c.number, b[1] = modeByte(kCcPadModes, c.mode), b[2] = c.channel;
            break;
        case Codec::QuiboTransport:
            b[0] = kindByte(kQuiboKinds, c.kind), b[1] = c.number;
            b[2] = modeByte(kButtonModes, c.mode), b[3] = c.channel;
            break;
        case Codec::QuiboMaster:
            b[0] = kindByte(kQuiboKinds, c.kind), b[1] = c.number, b[2] = c.channel;
            break;
        case Codec::TesmarControl:
            // The temporary vector lives until the end of the full expression, so the iterator
            // into it stays valid during the copy.
            std::copy_n(Bytes{0x00, c.number, c.channel, 0x00, 0x7F, 0x00, 0x00}.begin(), 7, b);
            break;
        case Codec::TesmarNotePad:
        case Codec::TesmarCcPad:
            std::copy_n(Bytes{0x00, c.number, c.channel, 0x00, 0x7F, 0x00, 0x00,
                              modeByte(kPlainModes, c.mode)}
                            .begin(),
                        8, b);
            break;
        case Codec::TesmarButton:
            b[0] = kindByte(kTesmarKinds, c.kind), b[1] = c.number, b[2] = c.channel;
            b[3] = modeByte(kPlainModes, c.mode);
            break;
        case Codec::ZunicControl:
            std::copy_n(Bytes{0x00, c.number, c.channel, 0x00, 0x00, 0x00, 0x7F}.begin(), 7, b);
            break;
        case Codec::ZunicButton:
        case Codec::ZunicFunction:
            b[0] =
                kindByte(s.codec == Codec::ZunicButton ? kZunicKinds : kZunicFunctionKinds, c.kind);
            b[1] = c.number, b[2] = c.channel, b[3] = modeByte(kButtonModes, c.mode);
            break;
    }
}

// The reverse of put. A mode or kind byte outside the slot's table, or a function number the
// control cannot have, gives nullopt; other numbers and channels are passed on as stored, without
// a range check.
std::optional<Control> get(const Bytes& m, const Slot& s) {
    const std::uint8_t* b = m.data() + s.at;
    Control c;
    // Returns a copy of c as it stands, so each case has to set the number, channel and kind
    // before calling this.
    auto withMode = [&](const int(&codes)[3], std::uint8_t byte) -> std::optional<Control> {
        c.mode = modeOf(codes, byte);
        if (c.mode < 0) return std::nullopt;
        return c;
    };
    auto withKind = [&](const Kinds& k, std::uint8_t byte) {
        auto kind = kindOf(k, byte);
        if (kind) c.kind = *kind;
        return kind.has_value();
    };
    switch (s.codec) {
        case Codec::CcChannel:
            c.number = b[0], c.channel = b[1];
            return c;
        case Codec::OrlekButton:
            c.number = b[0], c.channel = b[1];
            return withMode(kPlainModes, b[2]);
        case Codec::QuiboNotePad:
            c.kind = K::Note, c.number = b[0], c.channel = b[2];
            return withMode(kNotePadModes, b[1]);
        case Codec::QuiboCcPad:
            c.number = b[0], c.channel = b[2];
            return withMode(kCcPadModes, b[1]);
        case Codec::QuiboTransport:
            // The limit of 4 applies to functions only, as 5 is the master volume; with the
            // controller kind b[1] may hold other numbers.
            if (!withKind(kQuiboKinds, b[0]) || (c.kind == K::Function && b[1] > 4))
                return std::nullopt;
            c.number = b[1], c.channel = b[3];
            return withMode(kButtonModes, b[2]);
        case Codec::QuiboMaster:
            if (!withKind(kQuiboKinds, b[0]) || (c.kind == K::Function && b[1] != 5))
                return std::nullopt;
            c.number = b[1], c.channel = b[2];
            return c;
        case Codec::TesmarControl:
        case Codec::ZunicControl:
            c.number = b[1], c.channel = b[2];
            return c;
        // Pads have no kind byte, so the layer decides the kind. The mode comes last, at b[7],
        // after seven bytes laid out like a plain Tesmar control.
        case Codec::TesmarNotePad:
        case Codec::TesmarCcPad:
            c.kind = s.codec == Codec::TesmarNotePad ? K::Note : K::Controller;
            c.number = b[1], c.channel = b[2];
            return withMode(kPlainModes, b[7]);
        case Codec::TesmarButton:
            if (!withKind(kTesmarKinds, b[0]) || (c.kind == K::Function && b[1] > 4))
                return std::nullopt;
            c.number = b[1], c.channel = b[2];
            return withMode(kPlainModes, b[3]);
        case Codec::ZunicButton:
        case Codec::ZunicFunction:
            if (!withKind(s.codec == Codec::ZunicButton ? kZunicKinds : kZunicFunctionKinds,
                          b[0]) ||
                (c.kind == K::Function && b[1] > 4))
                return std::nullopt;
            c.number = b[1], c.channel = b[2];
            return withMode(kButtonModes, b[3]);
    }
    return std::nullopt;
}

// Has to agree with get, which leaves the mode at -1 for these four codecs. A factory control must
// keep -1 there too, or it would no longer equal the control read back from its bytes.
bool hasMode(Codec c) {
    return c != Codec::CcChannel && c != Codec::QuiboMaster && c != Codec::TesmarControl &&
           c != Codec::ZunicControl;
}

// A factory control: every value depends on the model, the preset and the control, so that
// no two presets are alike.
Control factoryControl(Model m, int preset, int index, const Slot& s) {
    const int seed = index + 3 * preset;
    Control c;
    // The modulo keeps the number within the seven bits of a SysEx data byte. Zunic's Fader 1 has
    // index 8, so in preset 2 it gets 40 + 34 + 87 + 1 = 162, which wraps to 34.
    c.number = std::uint8_t((index * 5 + preset * 17 + int(m) * 29 + 1) % 128);
    // A strip control leaves its index out, so the whole strip agrees: in Zunic's preset 2, Knob
    // 1, Fader 1 and Mute 1 all get (6 + 0 + 3) % 16 = 9. The other controls run over 17 values,
    // since 16 is the "--" channel.
    c.channel = std::uint8_t(s.strip >= 0 ? (preset * 3 + s.strip + int(m)) % 16 : seed % 17);
    // Only toggle and momentary come up, so no factory pad is in program change mode.
    if (hasMode(s.codec)) c.mode = seed % 2;
    switch (s.codec) {
        case Codec::QuiboNotePad:
        case Codec::TesmarNotePad:
            c.kind = K::Note;
            break;
        case Codec::QuiboTransport:
        case Codec::TesmarButton:
        case Codec::ZunicFunction:
            // Cycles through function, controller and note. In Quibo's preset 0, Rev has seed 25
            // and becomes a controller; FF has 26 and would be a note, which Quibo cannot store,
            // so it becomes a controller too; Stop has 27 and becomes function 27 % 5 = 2.
            c.kind = seed % 3 == 0 ? K::Function : seed % 3 == 1 ? K::Controller : K::Note;
            if (s.codec == Codec::QuiboTransport && c.kind == K::Note) c.kind = K::Controller;
            if (c.kind == K::Function) c.number = std::uint8_t(seed % 5);
            break;
        case Codec::QuiboMaster:
            // 5 is the one function number get accepts for this encoder. Even presets keep the
            // controller values computed above.
            if (preset % 2 == 1) c.kind = K::Function, c.number = 5, c.channel = 0;
            break;
        case Codec::ZunicButton:
            c.kind = seed % 2 ? K::Note : K::Controller;
            break;
        default:
            break;
    }
    return c;
}

// Byte 4 and the body stay zero from the fill. Byte 9 is stamped only for numbered models; for
// Orlek it is already the first body byte.
Bytes frame(Model m, int preset) {
    const Protocol& p = protocol(m);
    Bytes b(p.length, 0x00);
    b[0] = 0xF0;
    std::copy(ManufacturerId.begin(), ManufacturerId.end(), b.begin() + 1);
    b[5] = p.modelByte;
    std::copy_n(p.header, 3, b.begin() + 6);
    if (p.numbered) b[9] = std::uint8_t(preset);
    b.back() = 0xF7;
    return b;
}

// Works from the static tables alone, so it needs no store and no lock, and handle can call it for
// a model other than its own.
Bytes factory(Model m, int preset) {
    Bytes b = frame(m, preset);
    const auto& s = slots(m);
    for (std::size_t i = 0; i < s.size(); ++i)
        put(b, s[i], factoryControl(m, preset, int(i), s[i]));
    return b;
}

// The length test comes first so that the fixed indexes here, and bytes 6 to 8 that handle
// compares next, exist.
bool framed(const Bytes& msg, const Protocol& p) {
    return msg.size() >= 10 && msg[0] == 0xF0 &&
           std::equal(ManufacturerId.begin(), ManufacturerId.end(), msg.begin() + 1) &&
           msg[4] == 0x00 && msg[5] == p.modelByte && msg.back() == 0xF7;
}

}  // namespace

Bytes factoryDump(Model model, int preset) {
    const Protocol& p = protocol(model);
    if (preset < p.readFirst || preset > p.readLast) return {};
    return factory(model, preset);
}

// Counts from 0 rather than from readFirst, because handle and dump use the preset number as the
// index into presets_.
PresetStore::PresetStore(Model model) : model_(model) {
    const Protocol& p = protocol(model);
    for (int n = 0; n <= p.readLast; ++n) presets_.push_back(factory(model, n));
}

// True means the message was taken, not that it was answered: a request for a number out of range
// or a write that cannot be stored ends here in silence. False lets the controller offer the
// message to its next feature.
bool PresetStore::handle(const Bytes& msg, Replies& out) {
    const Protocol& p = protocol(model_);
    if (!framed(msg, p)) return false;
    std::lock_guard<std::mutex> g(mutex_);
    // Request: F0 id 00 model code 00 01 number F7
    if (msg.size() == 11 && msg[6] == p.requestCode && msg[7] == 0x00 && msg[8] == 0x01) {
        const int n = msg[9];
        if (n < p.readFirst || n > p.readLast) return true;
        if (faults_.noAnswer) return true;
        // The number is clamped to what the other model has: request 4 to a Zunic answering as
        // Quibo returns factory preset 3, and as Orlek preset 0. Stored writes do not show in such
        // an answer.
        Bytes answer = faults_.answerAs ? factory(*faults_.answerAs,
                                                  std::min(n, protocol(*faults_.answerAs).readLast))
                                        : presets_[std::size_t(n)];
        // The result has N + 1 bytes. An N one below the full length cuts off the F7 and puts it
        // back, so the answer comes out whole; a larger N leaves it alone.
        if (faults_.shortAnswer > 0 && faults_.shortAnswer < answer.size()) {
            answer.resize(faults_.shortAnswer);
            answer.push_back(0xF7);
        }
        out.push_back(Reply{std::move(answer), faults_.lateMs});
        return true;
    }
    // Write: the whole message of the model's length, header bytes as the model has them.
    if (msg.size() == p.length && std::equal(p.header, p.header + 3, msg.begin() + 6)) {
        const int n = p.numbered ? msg[9] : 0;
        // One byte of 0x80 or more between F0 and F7 rejects the write before anything is copied,
        // so a preset is not left half replaced.
        const bool data =
            std::all_of(msg.begin() + 1, msg.end() - 1, [](std::uint8_t b) { return b < 0x80; });
        if (!data || n < p.writeFirst || n > p.writeLast) return true;  // not stored
        Bytes& stored = presets_[std::size_t(n)];
        // The stored frame stays as frame made it and only the body changes. Mode and kind codes
        // are not checked here; an unknown one shows up later as nullopt from controls.
        const std::size_t body = p.numbered ? 10 : 9;
        std::copy(msg.begin() + body, msg.end() - 1, stored.begin() + body);
        ++writes_;
        return true;
    }
    return false;
}

void PresetStore::setFaults(PresetFaults faults) {
    std::lock_guard<std::mutex> g(mutex_);
    faults_ = faults;
}

PresetFaults PresetStore::faults() const {
    std::lock_guard<std::mutex> g(mutex_);
    return faults_;
}

std::vector<int> PresetStore::presetNumbers() const {
    std::vector<int> n;
    for (int i = protocol(model_).readFirst; i <= protocol(model_).readLast; ++i) n.push_back(i);
    return n;
}

// Returns a copy made under the lock, so a write arriving later does not alter what the caller
// holds.
Bytes PresetStore::dump(int preset) const {
    std::lock_guard<std::mutex> g(mutex_);
    if (preset < 0 || std::size_t(preset) >= presets_.size()) return {};
    return presets_[std::size_t(preset)];
}

std::vector<NamedControl> PresetStore::controls(int preset) const {
    // dump takes the lock and releases it again. Locking here as well would deadlock, as
    // std::mutex is not recursive; decoding the copy needs no lock.
    Bytes b = dump(preset);
    std::vector<NamedControl> out;
    if (b.empty()) return out;
    for (const Slot& s : slots(model_)) out.push_back({s.name, get(b, s)});
    return out;
}

int PresetStore::writesStored() const {
    std::lock_guard<std::mutex> g(mutex_);
    return writes_;
}

// The reference is taken before the move and stays valid, since moving a unique_ptr leaves the
// object where it is. It must not outlive the controller.
PresetStore& addPresetStore(SimController& controller) {
    auto store = std::make_unique<PresetStore>(controller.model());
    PresetStore& ref = *store;
    controller.addFeature(std::move(store));
    return ref;
}

}  // namespace tovrel::sim
