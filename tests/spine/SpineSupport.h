// Shared pieces of the spine tests: a fresh link on the in-memory bus, recorded dialogs.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "Clock.h"
#include "LinkBytes.h"
#include "ManufacturerId.h"
#include "UserPrompts.h"
#include "VirtualMidiBus.h"
#include "midiMethodClass.h"

namespace spine {

using Bytes = std::vector<std::uint8_t>;

inline Bytes identifyReply(std::uint8_t subId, std::uint8_t modelByte) {
    Bytes r = {0xF0, 0x7E, 0x00, 0x08, subId};
    r.insert(r.end(), tovrel::ManufacturerId.begin(), tovrel::ManufacturerId.end());
    r.insert(r.end(), {modelByte, 0x01, 0x02, 0x03, 0x04, 0x05, 0xF7});
    return r;
}

// A link of its own on an in-memory bus with virtual time. Destroyed link first, then bus.
struct BusRig {
    tovrel::midi::VirtualClock clock;
    tovrel::midi::VirtualMidiBus bus{clock};
    midiMethodClass link{bus, clock};
};

// Answers the dialogs from a script and records what they showed.
class FakePrompts : public tovrel::UserPrompts {
public:
    struct Choice {
        QWidget* parent;
        QString title, label;
        QStringList items;
        int current;
    };
    std::optional<QString> answer;  // what the model choice returns
    QStringList boxes;              // "title|text" of every information box, in order
    std::vector<Choice> choices;

    void information(const QString& title, const QString& text) override {
        boxes << title + "|" + text;
    }
    std::optional<QString> chooseItem(QWidget* parent, const QString& title, const QString& label,
                                      const QStringList& items, int current) override {
        choices.push_back({parent, title, label, items, current});
        return answer;
    }
};

}  // namespace spine
