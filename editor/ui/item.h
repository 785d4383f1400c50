// SPDX-License-Identifier: GPL-3.0-or-later
// The assignment row of one physical control: what it sends (type, controller number or note,
// channel, button mode) as five bytes, and the boxes that show them. A row works without any
// box bound; the boxes are bound by the editor's start-up.
#pragma once

#include <QObject>
#include <cstdint>

#include "core/models/ControlValue.h"

class QComboBox;

class item : public QObject {
    Q_OBJECT
public:
    // Highest value each setter accepts.
    static constexpr std::uint8_t kMaxType = tovrel::ControlValue::kMaxType;
    static constexpr std::uint8_t kMaxCC = tovrel::ControlValue::kMaxCC;
    static constexpr std::uint8_t kMaxNote = tovrel::ControlValue::kMaxNote;
    static constexpr std::uint8_t kMaxChannel = tovrel::ControlValue::kMaxChannel;
    static constexpr std::uint8_t kMaxMode = tovrel::ControlValue::kMaxMode;

    explicit item(QObject* parent = nullptr) : QObject(parent) {}

    // While set, the row ignores its boxes' signals and never drives its boxes.
    bool locked = false;
    // Not owned; null while unbound. A type-switchable row has ccBox == noteBox (its value box).
    QComboBox* typeBox = nullptr;
    QComboBox* ccBox = nullptr;
    QComboBox* noteBox = nullptr;
    QComboBox* ChBox = nullptr;
    QComboBox* modeBox = nullptr;

    // Store one value and show it in its box (if bound and the row is unlocked). A value above
    // the field's range changes nothing at all.
    void setType(std::uint8_t v);
    void setCC(std::uint8_t v);
    void setNote(std::uint8_t v);
    void setChannel(std::uint8_t v);
    void setMode(std::uint8_t v);

    // Puts `v` back as it was held, box by box, without passing through the setters' range
    // checks: a mode of 2 ("program change", which only a box can choose) comes back too. The
    // boxes show the fields (where bound and the row is unlocked) without signalling. Meant for
    // taking back an edit once the type, which decides the value box's list, is the same.
    void restore(const tovrel::ControlValue& v);

    // Bind a box to one field. Each connects the box's index changes to the field's slot, even
    // when that connection already exists. The CC and note fills clear the box and append their
    // whole list every time; the type, channel and mode fills append theirs only to an empty box,
    // so a box shared by several rows is filled once and connected to each of them.
    void fillTypeBox(QComboBox* box);
    void fillCCBox(QComboBox* box);
    void fillNoteBox(QComboBox* box);
    void fillChBox(QComboBox* box);
    void fillModeBox(QComboBox* box);

    // Put the stored byte back into its box (if bound and the row is unlocked).
    void showType();
    void showCC();
    void showNote();
    void showChannel();
    void showMode();

    std::uint8_t getType() const { return type_; }
    std::uint8_t getCC() const { return cc_; }
    std::uint8_t getNote() const { return note_; }
    std::uint8_t getChannel() const { return channel_; }
    std::uint8_t getMode() const { return mode_; }
    // The five bytes as plain data.
    tovrel::ControlValue value() const {
        tovrel::ControlValue v;
        v.type = type_, v.cc = cc_, v.note = note_, v.channel = channel_, v.mode = mode_;
        return v;
    }

signals:
    // One of the five values changed, through a setter, a box or restore (with or without a
    // box bound).
    void changed();

public slots:
    // The boxes' currentIndexChanged(int): store the low 8 bits while unlocked, no range check.
    void TypeSelChg(int index);
    void CCSelChg(int index);
    void NoteSelChg(int index);
    void ChanSelChg(int index);
    void ModeSelChg(int index);

private:
    void store(std::uint8_t& field, std::uint8_t max, std::uint8_t v, QComboBox* box);
    void show(std::uint8_t field, QComboBox* box);
    void take(std::uint8_t& field, int index);

    std::uint8_t type_ = 0;
    std::uint8_t cc_ = 0;
    std::uint8_t note_ = 0;
    std::uint8_t channel_ = 0;
    std::uint8_t mode_ = 0;
};
