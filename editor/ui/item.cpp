// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/item.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "core/models/Vocabularies.h"

namespace {
using Slot = void (item::*)(int);

// Binds `box` into `field`, connects it to `slot` and appends `list`: after clearing the box
// (`refill`), or only when the box is empty.
void fill(item* row, QComboBox*& field, QComboBox* box, Slot slot, const QStringList& list,
          bool refill) {
    // Assigned before the null test, so a null box leaves the row unbound in this field and show()
    // then skips it.
    field = box;
    if (!box) return;
    if (refill) box->clear();  // rows already connected to the box see index -1
    // Connected before the list is appended, so the jump from no selection to entry 0 reaches the
    // slot and an unlocked row's byte becomes 0. A shared box that is already filled does not
    // signal here, and the row keeps its byte.
    QObject::connect(box, qOverload<int>(&QComboBox::currentIndexChanged), row, slot);
    if (refill || box->count() == 0) box->addItems(list);  // an empty box selects entry 0
}
}  // namespace

void item::store(std::uint8_t& field, std::uint8_t max, std::uint8_t v, QComboBox* box) {
    if (v > max) return;
    const bool changes = field != v;
    field = v;
    show(field, box);
    if (changes) emit changed();
}

void item::show(std::uint8_t field, QComboBox* box) {
    // The box then signals the change and the slot stores the same value again.
    if (box && !locked) box->setCurrentIndex(field);
}

void item::take(std::uint8_t& field, int index) {
    if (locked || field == std::uint8_t(index & 0xFF)) return;
    field = std::uint8_t(index & 0xFF);
    emit changed();
}

void item::setType(std::uint8_t v) {
    store(type_, kMaxType, v, typeBox);
}
void item::setCC(std::uint8_t v) {
    store(cc_, kMaxCC, v, ccBox);
}
void item::setNote(std::uint8_t v) {
    store(note_, kMaxNote, v, noteBox);
}
void item::setChannel(std::uint8_t v) {
    store(channel_, kMaxChannel, v, ChBox);
}
void item::setMode(std::uint8_t v) {
    store(mode_, kMaxMode, v, modeBox);
}

void item::fillTypeBox(QComboBox* box) {
    fill(this, typeBox, box, &item::TypeSelChg, tovrel::typeList(), false);
}
void item::fillCCBox(QComboBox* box) {
    fill(this, ccBox, box, &item::CCSelChg, tovrel::ccList(), true);
}
void item::fillNoteBox(QComboBox* box) {
    fill(this, noteBox, box, &item::NoteSelChg, tovrel::noteList(), true);
}
void item::fillChBox(QComboBox* box) {
    fill(this, ChBox, box, &item::ChanSelChg, tovrel::channelList(), false);
}
void item::fillModeBox(QComboBox* box) {
    fill(this, modeBox, box, &item::ModeSelChg, tovrel::modeList(), false);
}

void item::showType() {
    show(type_, typeBox);
}
void item::showCC() {
    show(cc_, ccBox);
}
void item::showNote() {
    show(note_, noteBox);
}
void item::showChannel() {
    show(channel_, ChBox);
}
void item::showMode() {
    show(mode_, modeBox);
}

void item::TypeSelChg(int index) {
    take(type_, index);
}
void item::CCSelChg(int index) {
    take(cc_, index);
}
void item::NoteSelChg(int index) {
    take(note_, index);
}
void item::ChanSelChg(int index) {
    take(channel_, index);
}
void item::ModeSelChg(int index) {
    take(mode_, index);
}

void item::restore(const tovrel::ControlValue& v) {
    const bool changes = value() != v;
    type_ = v.type, cc_ = v.cc, note_ = v.note, channel_ = v.channel, mode_ = v.mode;
    if (changes) emit changed();
    if (locked) return;
    auto put = [](QComboBox* box, int index) {
        if (!box || box->currentIndex() == index || index >= box->count()) return;
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(index);
    };
    put(typeBox, type_);
    if (ccBox && ccBox == noteBox) {
        put(ccBox, typeBox && type_ == 0 ? note_ : cc_);
    } else {
        put(ccBox, cc_);
        put(noteBox, note_);
    }
    put(ChBox, channel_);
    put(modeBox, mode_);
}
