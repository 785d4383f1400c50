// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/Vocabularies.h"

namespace tovrel {

namespace {

// Turns MIDI numbers into display text and builds string lists in which an entry's index is the
// stored value. ccName and noteName find one name, label puts the number in front of it, and
// ccList and noteList do this for their whole range. The lists are built on the first call and
// live until the program ends, so the returned references stay valid. Inserting, removing or
// moving an entry changes the meaning of stored values.
struct Named {
    int position;
    const char* name;
};

// Every position not listed is "Undefined".
const Named kCCNames[] = {
    {0, "Bank Select"},
    {1, "Modulation"},
    {2, "Breath"},
    {4, "Foot"},
    {5, "Portamento"},
    {6, "Data Entry"},
    {7, "ChanVolume"},
    {8, "Balance"},
    {10, "Pan"},
    {11, "Expression"},
    {12, "Effect 1"},
    {13, "Effect 2"},
    {16, "General#1"},
    {17, "General#2"},
    {18, "General#3"},
    {19, "General#4"},
    {32, "Bank Sel"},
    {33, "Modulation"},
    {34, "Breath"},
    {36, "Foot Ctrl"},
    {37, "Portamento"},
    {38, "DataEntry"},
    {39, "Chan Vol"},
    {40, "Balance"},
    {42, "Pan"},
    {43, "Expression"},
    {44, "Effect 1"},
    {45, "Effect 2 "},
    {48, "General#1"},
    {49, "General#2"},
    {50, "General#3"},
    {51, "General#4"},
    {64, "Damper"},
    {65, "Portamento"},
    {66, "Sustenuto"},
    {67, "Soft pedal"},
    {68, "Footswitch"},
    {69, "Hold 2 "},
    {70, "Sound Var."},
    {71, "Timbre"},
    {72, "Rel Time"},
    {73, "Att Time"},
    {74, "Brightness"},
    {75, "Decay Time"},
    {76, "Vib. Rate"},
    {77, "Vib. Depth"},
    {78, "Vib. Delay"},
    {79, "Sound Cont."},
    {80, "General#5"},
    {81, "General#6"},
    {82, "General#7"},
    {83, "General#8"},
    {84, "Portamento"},
    {91, "Reverb Send Level"},
    {92, "Tremolo Depth"},
    {93, "Chorus Send Level"},
    {94, "Celeste/Det. Depth"},
    {95, "Phaser Depth"},
    {96, "Data entry +1"},
    {97, "Data entry -1"},
    {98, "NRPN LSB"},
    {99, "NRPN MSB"},
    {100, "RPN LSB"},
    {101, "RPN MSB"},
    {120, "All Sound Off"},
    {121, "Reset All Crtls"},
    {122, "Local ctrl on/off "},
    {123, "All notes off"},
    {124, "Omni mode off"},
    {125, "Omni mode on "},
    {126, "Poly mode off"},
    {127, "Poly mode on "},
    {128, "MMC Rewind"},
    {129, "MMC Fast Forward"},
    {130, "MMC Stop"},
    {131, "MMC Play"},
    {132, "MMC Record"},
    {133, "Master Volume"},
    {134, "Grand Piano"},
    {135, "Bright Piano"},
    {136, "El.G.Piano"},
    {137, "Honky-Tonk"},
    {138, "Elec.Piano1"},
    {139, "Elec.Piano2"},
    {140, "Harpsichord"},
    {141, "Clavichord"},
    {142, "Celesta"},
    {143, "Glockenspiel"},
    {144, "Music Box"},
    {145, "Vibraphone"},
    {146, "Marimba"},
    {147, "Xylophone"},
    {148, "TubularBells"},
    {149, "Dulcimer"},
    {150, "Draw Organ"},
    {151, "Percus Organ"},
    {152, "Rock Organ"},
    {153, "ChurchOrgan"},
    {154, "Reed Organ"},
    {155, "Accordion"},
    {156, "Harmonica"},
    {157, "Tango Accordn"},
    {158, "Nylon Guitar"},
    {159, "Steel Guitar"},
    {160, "Jazz Guitar"},
    {161, "Clean Guitar"},
    {162, "Mute Guitar"},
    {163, "Overdrive"},
    {164, "Dist Guitar"},
    {165, "GtrHarmonics"},
    {166, "AcousticBass"},
    {167, "Finger Bass"},
    {168, "Pick Bass"},
    {169, "FretlessBass"},
    {170, "SlapBass1"},
    {171, "SlapBass2"},
};

// Indexed by note % 12, so C has to come first: note 0 is a C.
const char* const kPitchClasses[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                       "F#", "G",  "G#", "A",  "A#", "B"};

// The number has to be in the text because names repeat: 1 and 33 are both "Modulation". The
// Latin-1 buffer is a temporary that lives until the full expression ends, so it outlasts the
// asprintf call that reads it.
QString label(int position, const QString& name) {
    return QString::asprintf("%d  %s", position, name.toLatin1().constData());
}

}  // namespace

QString ccName(int position) {
    // Tells a position outside the list from a gap inside it: 172 gives an empty string, 3 gives
    // "Undefined".
    if (position < 0 || position >= kCCCount) return {};
    // The table has gaps, so an entry's index in it is not its position and the lookup has to
    // compare positions.
    for (const Named& n : kCCNames)
        if (n.position == position) return QString::fromLatin1(n.name);
    return QStringLiteral("Undefined");
}

QString noteName(int note) {
    // Must come before the table access: a negative note has a negative remainder and would index
    // before kPitchClasses.
    if (note < 0 || note >= kNoteCount) return {};
    // Integer division gives the octave, with note 0 in octave -1. For 60, 60 % 12 = 0 and 60 / 12
    // - 1 = 4 give "C 4"; for 127, 7 and 9 give "G 9".
    return QStringLiteral("%1 %2").arg(QLatin1String(kPitchClasses[note % 12])).arg(note / 12 - 1);
}

const QStringList& typeList() {
    // The order matches the row types the Zunic button code uses: 0 for a note, 1 for a
    // controller.
    static const QStringList list = {QStringLiteral("Note"), QStringLiteral("Control")};
    return list;
}

const QStringList& ccList() {
    static const QStringList list = [] {
        QStringList l;
        for (int i = 0; i < kCCCount; ++i) l << label(i, ccName(i));
        return l;
    }();
    return list;
}

const QStringList& noteList() {
    static const QStringList list = [] {
        QStringList l;
        for (int i = 0; i < kNoteCount; ++i) l << label(i, noteName(i));
        return l;
    }();
    return list;
}

const QStringList& channelList() {
    static const QStringList list = [] {
        QStringList l;
        // Stored channels count from 0 and the text from 1, so index 9 reads "Ch10".
        for (int i = 0; i < 16; ++i) l << QString::asprintf("Ch%d", i + 1);
        // Lands at index 16, which ControlMessage::anyChannel takes as matching any channel.
        l << QStringLiteral("--");
        return l;
    }();
    return list;
}

const QStringList& modeList() {
    static const QStringList list = {QStringLiteral("toggle"), QStringLiteral("momentary")};
    return list;
}

const QStringList& padBankList() {
    static const QStringList list = {QStringLiteral("Note A"), QStringLiteral("Note B"),
                                     QStringLiteral("CC A"), QStringLiteral("CC B")};
    return list;
}

}  // namespace tovrel
