// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/preset/PresetLayouts.h"

#include <algorithm>

#include "core/models/ModelDescriptor.h"

namespace tovrel::preset {

using models::Record;

// Moves preset values between rows and message bytes by walking the model's record table.
// encodeBody and decodeBody use the same offsets, so a write and a dump share one body layout.
// presetWrite builds the frame first and then fills in the body.
std::vector<Record> layout(Model model, PresetValues& values) {
    return models::describe(model).layout(values);
}

QStringList encodeBody(Model model, std::uint8_t* write, const PresetValues& rows) {
    QStringList unsendable;
    // The table holds non-const values for decoding; encoding only reads them.
    for (const Record& r : layout(model, const_cast<PresetValues&>(rows))) {
        // Cleared for every record, so bytes an encoder leaves alone go out as 00. A format's
        // length must not exceed 8.
        std::uint8_t b[8] = {};
        r.format->encode(r, b);
        const int n = r.format->length;
        // Encoding into the scratch buffer first keeps a bad record out of the message. Controller
        // 133 is 85 hex, so its whole record is skipped and only its name is returned.
        if (std::any_of(b, b + n, [](std::uint8_t v) { return v >= 0x80; }))
            unsendable << r.name();
        else
            std::copy(b, b + n, write + r.offset);
    }
    return unsendable;
}

void decodeBody(Model model, const Dump& dump, PresetValues& rows) {
    for (const Record& r : layout(model, rows)) r.format->decode(r, dump.data() + r.offset);
}

EncodedPreset presetWrite(Model model, int number, const PresetValues& rows) {
    EncodedPreset e;
    e.message = presetWriteFrame(model, number);
    // An empty message has no buffer to encode into. `unsendable` is then empty as well, so
    // callers have to check both fields.
    if (!e.message.empty()) e.unsendable = encodeBody(model, e.message.data(), rows);
    return e;
}

}  // namespace tovrel::preset

using namespace tovrel;
using preset::Model;

// These wrappers fix the buffer size per model; encodeBody itself gets a bare pointer and cannot
// check it.
QStringList encodeQuiboPreset(preset::QuiboWrite& w, const PresetValues& rows) {
    return preset::encodeBody(Model::Quibo, w.data(), rows);
}
QStringList encodeOrlekPreset(preset::OrlekWrite& w, const PresetValues& rows) {
    return preset::encodeBody(Model::Orlek, w.data(), rows);
}
QStringList encodeTesmarPreset(preset::TesmarWrite& w, const PresetValues& rows) {
    return preset::encodeBody(Model::Tesmar, w.data(), rows);
}
QStringList encodeZunicPreset(preset::ZunicWrite& w, const PresetValues& rows) {
    return preset::encodeBody(Model::Zunic, w.data(), rows);
}
void decodeQuiboPreset(const preset::Dump& d, PresetValues& rows) {
    preset::decodeBody(Model::Quibo, d, rows);
}
void decodeOrlekPreset(const preset::Dump& d, PresetValues& rows) {
    preset::decodeBody(Model::Orlek, d, rows);
}
void decodeTesmarPreset(const preset::Dump& d, PresetValues& rows) {
    preset::decodeBody(Model::Tesmar, d, rows);
}
void decodeZunicPreset(const preset::Dump& d, PresetValues& rows) {
    preset::decodeBody(Model::Zunic, d, rows);
}
