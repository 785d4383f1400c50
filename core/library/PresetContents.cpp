// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/library/PresetContents.h"

#include <QCryptographicHash>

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
    c.body = QByteArray(reinterpret_cast<const char*>(write.message.data()),
                        int(write.message.size()));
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
    values = decoded;
    return true;
}

}  // namespace tovrel::library
