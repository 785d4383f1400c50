// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/library/PresetContents.h"

#include <QCryptographicHash>
#include <algorithm>

#include "core/models/Layout.h"
#include "core/models/ModelDescriptor.h"
#include "core/preset/PresetLayouts.h"
#include "core/preset/PresetMessages.h"

namespace tovrel::library {

namespace {

QByteArray fingerprintOf(Model model, const QByteArray& body) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(models::describe(model).text);
    hash.addData(QByteArray(1, '\0'));
    hash.addData(body);
    return hash.result().toHex();
}

}  // namespace

Contents contentsOf(Model model, const PresetValues& values) {
    Contents c;
    c.model = model;
    const preset::EncodedPreset write =
        preset::presetWrite(model, models::describe(model).firstWrite, values);
    if (!write.unsendable.isEmpty() || write.message.empty()) {
        c.unsendable = write.unsendable;
        return c;
    }
    c.body =
        QByteArray(reinterpret_cast<const char*>(write.message.data()), int(write.message.size()));
    c.fingerprint = fingerprintOf(model, c.body);
    return c;
}

bool valuesOf(Model model, const QByteArray& body, PresetValues& values) {
    // A body is only what contentsOf() gives: the frame and header of the model's first write,
    // at the model's length.
    const models::Descriptor& d = models::describe(model);
    const preset::Bytes frame = preset::presetWriteFrame(model, d.firstWrite);
    if (frame.empty() || std::size_t(body.size()) != frame.size()) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.constData());
    if (bytes[0] != frame[0] || bytes[frame.size() - 1] != frame.back()) return false;
    const std::size_t fixed = d.writeNumbered ? 10 : 9;  // frame, header and number
    for (std::size_t i = 1; i < fixed && i < frame.size(); ++i)
        if (bytes[i] != frame[i]) return false;
    for (std::size_t i = 1; i + 1 < frame.size(); ++i)
        if (bytes[i] >= 0x80) return false;
    PresetValues decoded;
    preset::decodeBody(model, preset::dumpFrom(bytes, frame.size()), decoded);
    // A controller does not give back every field it is told (the channel of some buttons):
    // the decoders of its answers leave those. Here the body is what it was told, so such a
    // field is the value that encodes to the body's bytes again.
    for (const models::Record& r : preset::layout(model, decoded)) {
        const std::size_t length = std::size_t(r.format->length);
        if (r.offset < 0 || std::size_t(r.offset) + length > frame.size() || length > 8) continue;
        const auto encodesAsKept = [&] {
            std::uint8_t again[8] = {};
            r.format->encode(r, again);
            return std::equal(again, again + length, bytes + r.offset);
        };
        if (encodesAsKept()) continue;
        ControlValue& channel = r.channelRow ? *r.channelRow : *r.row;
        const std::uint8_t was = channel.getChannel();
        bool found = false;
        for (std::uint8_t c = 0; c <= ControlValue::kMaxChannel && !found; ++c) {
            channel.setChannel(c);
            found = encodesAsKept();
        }
        if (!found) channel.setChannel(was);
    }
    values = decoded;
    return true;
}

}  // namespace tovrel::library
