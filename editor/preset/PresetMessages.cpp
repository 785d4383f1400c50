/*
 * Builds the messages that request a preset or store one, and copies received bytes into a
 * fixed-size dump. Model differences come from one table, and frame() sets the shared first and
 * last bytes. presetRequest returns a finished message, whereas presetWriteFrame leaves the body
 * 00 for encodeBody to fill.
 */
#include "PresetMessages.h"

#include <algorithm>

#include "ManufacturerId.h"

namespace tovrel::preset {

namespace {
// modelBytes indexes this by enum value, so the entries must keep the order of Model. The lengths
// must match the write arrays in PresetLayouts.h.
const ModelBytes kModels[] = {
    {Model::Quibo, 0x35, 0x01, 101, {0x00, 0x00, 0x54}, true, 0, 3, 0, 3},
    {Model::Orlek, 0x45, 0x05, 25, {0x01, 0x00, 0x0F}, false, 0, 0, 0, 0},
    {Model::Tesmar, 0x55, 0x05, 288, {0x01, 0x02, 0x16}, true, 0, 4, 1, 4},
    {Model::Zunic, 0x25, 0x01, 281, {0x00, 0x02, 0x10}, true, 0, 4, 1, 4},
};

void frame(Bytes& m, const ModelBytes& mb) {
    m[0] = 0xF0;
    std::copy(ManufacturerId.begin(), ManufacturerId.end(), m.begin() + 1);
    m[4] = 0x00;
    m[5] = mb.modelByte;
    m.back() = 0xF7;
}
}  // namespace

const ModelBytes& modelBytes(Model model) {
    return kModels[int(model)];
}

Bytes presetRequest(Model model, int number) {
    const ModelBytes& mb = modelBytes(model);
    if (model == Model::Orlek) number = 0;
    if (number < mb.firstRead || number > mb.lastRead) return {};
    Bytes m(kRequestLength, 0x00);
    frame(m, mb);
    m[6] = mb.requestCode;
    m[7] = 0x00;
    m[8] = 0x01;
    m[9] = std::uint8_t(number);
    return m;
}

Bytes presetWriteFrame(Model model, int number) {
    const ModelBytes& mb = modelBytes(model);
    if (mb.writeNumbered && (number < mb.firstWrite || number > mb.lastWrite)) return {};
    Bytes m(mb.writeLength, 0x00);
    frame(m, mb);
    std::copy(mb.header, mb.header + 3, m.begin() + 6);
    if (mb.writeNumbered) m[9] = std::uint8_t(number);
    return m;
}

Dump dumpFrom(const std::uint8_t* data, std::size_t size) {
    // Zero-filled first, so short input leaves 00 at the end; longer input is cut.
    Dump d{};
    if (data) std::copy(data, data + std::min(size, kDumpSize), d.begin());
    return d;
}

}  // namespace tovrel::preset
