// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed lists that fill the assignment boxes. An entry's position is the value it stands for.
#pragma once

#include <QString>
#include <QStringList>

namespace tovrel {

constexpr int kCCCount = 172;  // 0-127 controllers, 128-132 transport, 133 master, 134-171 programs
constexpr int kNoteCount = 128;
constexpr int kChannelCount = 17;  // Ch1 .. Ch16, "--"

const QStringList& typeList();     // "Note", "Control"
const QStringList& ccList();       // "%d  %s": "7  ChanVolume"
const QStringList& noteList();     // "%d  %s": "60  C 4"
const QStringList& channelList();  // "Ch1" .. "Ch16", "--"
const QStringList& modeList();     // "toggle", "momentary"
const QStringList& padBankList();  // "Note A", "Note B", "CC A", "CC B"

// The name part of a list entry: ccName(45) is "Effect 2 " (trailing blank kept), noteName(60)
// is "C 4". Empty outside the list.
QString ccName(int position);
QString noteName(int note);

}  // namespace tovrel
