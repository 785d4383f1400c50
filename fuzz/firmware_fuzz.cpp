// SPDX-License-Identifier: GPL-3.0-or-later
// Image files, discovery replies and the transfer's answers from arbitrary bytes; and the
// simulated loader's packet reader, which takes what the host sends.
#include <cstddef>
#include <cstdint>

#include "core/flash/FirmwareImage.h"
#include "core/flash/FlashProtocol.h"
#include "sim/Bootloader.h"

using namespace tovrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0] % 4;
    ++data;
    --size;
    switch (mode) {
        case 0: {
            const ImageLoad load = loadImageBytes(data, size);
            if (load.image) {
                // Every packet of an accepted image is well formed.
                for (unsigned i = 0; i < load.image->blockCount && i < 64; ++i) {
                    const Bytes p = flash::dataPacket(*load.image, i);
                    if (p.size() > 42 || p.front() != 0xF0 || p.back() != 0xF7) __builtin_trap();
                    for (std::size_t k = 1; k + 1 < p.size(); ++k)
                        if (p[k] & 0x80) __builtin_trap();
                }
            }
            break;
        }
        case 1: {
            const DeviceHeader h = {1, 2, 3, 4, 5};
            auto reply = flash::parseDiscoveryReply(data, size, h);
            if (reply) flash::deviceVersionText(reply->version);
            break;
        }
        case 2: {
            // A transfer driven by an arbitrary string of answers and time-outs.
            FirmwareImage image;
            image.data.assign(data, data + size);
            image.blockCount = unsigned(blockCountFor(size));
            flash::FlashSession session(image);
            session.start();
            for (std::size_t i = 0; i < size && !session.done(); ++i) {
                switch (data[i] % 3) {
                    case 0:
                        session.onAnswer(flash::Answer::Ack);
                        break;
                    case 1:
                        session.onAnswer(flash::Answer::Nak);
                        break;
                    default:
                        session.onTimeout();
                        break;
                }
            }
            break;
        }
        default: {
            // Messages to the loader, split at F7.
            sim::Bootloader loader;
            sim::Replies out;
            sim::Bytes message;
            for (std::size_t i = 0; i < size; ++i) {
                message.push_back(data[i]);
                if (data[i] == 0xF7) {
                    loader.handle(message, out);
                    message.clear();
                }
            }
            loader.handle(message, out);
            break;
        }
    }
    return 0;
}
