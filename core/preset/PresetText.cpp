// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/preset/PresetText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>
#include <map>
#include <vector>

#include "core/models/Vocabularies.h"
#include "core/preset/PresetTransfer.h"

namespace tovrel::preset {

using models::Record;

namespace {

// The row that holds the control's channel (a Zunic strip shares one).
ControlValue& channelRow(const Record& r) {
    // A strip's controls can keep their channel in a row other than their own, so channels are
    // read and set through here, while type, number and mode come from r.row.
    return r.channelRow ? *r.channelRow : *r.row;
}

// The JSON writer does the quoting and escaping by way of a one-element array: ["Pan"] loses its
// first and last byte and leaves "Pan" with its quotes.
QString quoted(const QString& s) {
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

// Channel 0-15 is "Ch1" .. "Ch16" in the lists and 1 .. 16 in JSON; 16 is "--" in both.
QString channelJson(int channel) {
    // The quotes around -- are part of the result, because the caller puts the text into the
    // document as it stands: 0 gives 1, 15 gives 16, and 16 gives the string "--".
    return channel < 16 ? QString::number(channel + 1) : QStringLiteral("\"--\"");
}

}  // namespace

// Only a switchable control has its type read from the row, where 0 means note. For the others the
// format decides, whatever type the row holds.
bool sendsNote(const Record& r) {
    return r.format->switchable ? r.row->getType() == 0 : r.format->note;
}

// All four fields are display text, which is what diffControls compares. A number past the end of
// its list gives an empty string, except for the mode, which falls back to its number.
// simplified() strips the padding spaces of the list entries.
Sends sendsOf(const Record& r) {
    const ControlValue& row = *r.row;
    const bool note = sendsNote(r);
    Sends s;
    s.type = typeList().value(note ? 0 : 1);
    s.value = (note ? noteList().value(row.getNote()) : ccList().value(row.getCC())).simplified();
    s.channel = channelList().value(channelRow(r).getChannel());
    s.mode = r.format->mode ? modeList().value(row.getMode(), QString::number(row.getMode()))
                                   : QStringLiteral("-");
    return s;
}

// The rows are only read here. They are passed as non-const because the layout's records hold
// pointers to them that importJson writes through.
QString presetTable(Model model, int presetItem, PresetValues& rows) {
    QString out = QStringLiteral("%1, preset %2\n").arg(preset::modelText(model)).arg(presetItem);
    const auto line = [&out](const QString& a, const QString& b, const QString& c, const QString& d,
                             const QString& e) {
        // The temporary byte arrays live until the end of this statement, so the constData()
        // pointers stay valid for the whole call.
        out += QString::asprintf("  %-20s %-8s %-24s %-8s %s\n", a.toUtf8().constData(),
                                 b.toUtf8().constData(), c.toUtf8().constData(),
                                 d.toUtf8().constData(), e.toUtf8().constData());
    };
    line(QStringLiteral("Control"), QStringLiteral("Type"), QStringLiteral("Sends"),
         QStringLiteral("Channel"), QStringLiteral("Mode"));
    for (const Record& r : preset::layout(model, rows)) {
        const Sends s = sendsOf(r);
        line(r.name(), s.type, s.value, s.channel, s.mode);
    }
    return out;
}

// The text is put together by hand rather than by QJsonDocument, which keeps the fields in the
// order written here and each control on one line. Strings must go through quoted(), or a quote or
// backslash in one would break the document.
QByteArray exportJson(Model model, std::optional<int> presetItem, PresetValues& rows) {
    QString out = QStringLiteral("{\n  \"model\": %1,\n").arg(quoted(preset::modelText(model)));
    if (presetItem) out += QStringLiteral("  \"preset\": %1,\n").arg(*presetItem);
    out += QStringLiteral("  \"controls\": [\n");
    const auto records = preset::layout(model, rows);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        const models::Format& u = *r.format;
        // Each piece is formatted by its own arg() call before it is appended, so a percent sign
        // in a name already inserted is never taken for a placeholder.
        QString line = QStringLiteral("    {\"control\": %1").arg(quoted(r.name()));
        if (u.switchable)
            line += QStringLiteral(", \"type\": %1")
                        .arg(quoted(typeList().value(sendsNote(r) ? 0 : 1)));
        // Only the number in use is written. A switchable control of type note gets "note" and no
        // "cc", so its stored controller number does not appear in the document.
        if (sendsNote(r))
            line += QStringLiteral(", \"note\": %1").arg(quoted(noteName(r.row->getNote())));
        else
            line += QStringLiteral(", \"cc\": %1").arg(r.row->getCC());
        line += QStringLiteral(", \"channel\": %1").arg(channelJson(channelRow(r).getChannel()));
        if (u.mode)
            line += QStringLiteral(", \"mode\": %1")
                        .arg(quoted(
                            modeList().value(r.row->getMode(), QString::number(r.row->getMode()))));
        // JSON allows no comma after the last element, so only the lines before it get one.
        out += line + (i + 1 < records.size() ? "},\n" : "}\n");
    }
    out += QStringLiteral("  ]\n}\n");
    return out.toUtf8();
}

namespace {

// A value given as a number in [lo, hi] or as one of `names` (position = value).
std::optional<int> valueOf(const QJsonValue& v, int lo, int hi, const QStringList& names = {}) {
    // Whole numbers only: with the range 0 to 127, 64 and 64.0 pass, while 64.5 and 128 give
    // nullopt.
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The range first: a number far outside int's has no int to compare with.
        if (!(d >= lo && d <= hi) || d != std::floor(d)) return std::nullopt;
        return int(d);
    }
    if (v.isString()) {
        // Case and extra spaces do not matter in a name. Empty list entries are skipped, so an
        // empty string in the document cannot match one. Without a list, every string is refused,
        // even one that holds digits.
        const QString s = v.toString().simplified();
        for (int i = 0; i < names.size(); ++i)
            if (!names[i].isEmpty() && s.compare(names[i].simplified(), Qt::CaseInsensitive) == 0)
                return i + lo;
    }
    return std::nullopt;
}

// The position in this list is the note number, which valueOf relies on when it turns a name back
// into a value.
QStringList noteNames() {
    QStringList l;
    for (int n = 0; n < kNoteCount; ++n) l << noteName(n);
    return l;
}

// Gives the value as it would look in JSON, for error messages: a string keeps its quotes, so "5"
// can be told from 5.
QString shown(const QJsonValue& v) {
    if (v.isString()) return quoted(v.toString());
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

// The row values a document sets, applied only once the whole document has been checked.
struct Change {
    // Points into the caller's rows. For a channel this can be the shared channel row instead of
    // the control's own.
    ControlValue* row;
    enum Field { Type, CC, Note, Channel, Mode } field;
    int value;
};

}  // namespace

// Works in two passes: the first checks the document and collects changes, the second applies
// them. Faults that leave nothing to check against, such as an unknown model, return at once.
// Faults in single fields are gathered, so the user sees them together. result.model can be set
// even when there are errors, so callers must look at errors.
Imported importJson(const QByteArray& json, PresetValues& rows, std::optional<Model> expected) {
    Imported result;
    QStringList& errors = result.errors;
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        errors << QStringLiteral("not valid JSON at byte %1: %2")
                      .arg(parse.offset)
                      .arg(parse.errorString());
        return result;
    }
    if (!doc.isObject()) {
        errors << QStringLiteral("the document is not a JSON object");
        return result;
    }
    const QJsonObject top = doc.object();
    // An unknown field is an error, because a misspelt one would otherwise be dropped without a
    // word.
    for (const QString& key : top.keys())
        if (key != "model" && key != "preset" && key != "controls")
            errors << QStringLiteral("unknown field \"%1\"").arg(key);

    const QString modelName = top.value("model").toString();
    for (const models::Descriptor* d : models::all())
        if (modelName.compare(QLatin1String(d->text), Qt::CaseInsensitive) == 0)
            result.model = d->model;
    if (!result.model) {
        errors << QStringLiteral("\"model\" must name a controller, such as \"Tovrel Quibo\"");
        return result;
    }
    if (expected && *expected != *result.model) {
        errors << QStringLiteral("the document is for the %1, not the %2")
                      .arg(preset::modelText(*result.model), preset::modelText(*expected));
        return result;
    }
    const Model model = *result.model;
    const models::Descriptor& mb = models::describe(model);
    if (top.contains("preset")) {
        // The descriptor counts presets from 0 and the document from 1. With firstRead 0 and
        // lastRead 19, the document may say 1 to 20, and presetItem keeps that number without
        // converting it back.
        const auto n = valueOf(top.value("preset"), mb.firstRead + 1, mb.lastRead + 1);
        if (!n)
            errors << QStringLiteral("\"preset\" %1 is out of range: the %2 has presets %3 to %4")
                          .arg(shown(top.value("preset")), preset::modelText(model))
                          .arg(mb.firstRead + 1)
                          .arg(mb.lastRead + 1);
        result.presetItem = n;
    }
    if (!top.value("controls").isArray()) {
        errors << QStringLiteral("\"controls\" must be a list of controls");
        return result;
    }

    std::map<QString, Record> byName;
    // The copied records still point at the caller's rows, so a change made through one of them
    // reaches the preset.
    for (const Record& r : preset::layout(model, rows)) byName.emplace(r.name(), r);
    std::vector<Change> changes;
    std::map<ControlValue*, std::pair<QString, int>> channels;  // shared channel rows: who set what
    QSet<QString> seen;
    const QStringList notes = noteNames();
    for (const QJsonValue& entry : top.value("controls").toArray()) {
        const QJsonObject c = entry.toObject();
        const QString name = c.value("control").toString();
        // Control names must match exactly, unlike the model name and the named values, where case
        // is ignored. An entry that is not an object has an empty name and is reported as a
        // control without one.
        const auto it = byName.find(name);
        if (it == byName.end()) {
            errors << (name.isEmpty() ? QStringLiteral("a control without a \"control\" name")
                                      : QStringLiteral("unknown control \"%1\" on the %2")
                                            .arg(name, preset::modelText(model)));
            continue;
        }
        // With two entries for one control the later would win silently, so the second is refused.
        if (seen.contains(name)) {
            errors << QStringLiteral("%1 is given twice").arg(name);
            continue;
        }
        seen.insert(name);
        const Record& r = it->second;
        const models::Format& u = *r.format;
        const auto bad = [&](const QString& field, const QString& allowed) {
            // All four texts go into one arg() call, which replaces the markers in a single pass,
            // so a percent sign typed by the user stays as it is.
            errors << QStringLiteral("%1: %2 %3 is out of range (%4)")
                          .arg(name, field, shown(c.value(field)), allowed);
        };
        for (const QString& key : c.keys()) {
            const QJsonValue v = c.value(key);
            if (key == "control") continue;
            // A control with a fixed type does not get past this test, and its "type" is then
            // reported as an unknown field.
            if (key == "type" && u.switchable) {
                const auto t = valueOf(v, 0, ControlValue::kMaxType, typeList());
                if (!t) {
                    bad(key, "\"Note\" or \"Control\"");
                    continue;
                }
                changes.push_back({r.row, Change::Type, *t});
            } else if (key == "cc" && !u.note) {
                // No list of names is passed, so a controller must be given by number: 10 is
                // accepted, "10 Pan" is not.
                if (const auto v2 = valueOf(v, 0, ControlValue::kMaxCC))
                    changes.push_back({r.row, Change::CC, *v2});
                else
                    bad(key, "0 to 171");
            } else if (key == "note" && (u.note || u.switchable)) {
                // A switchable control accepts both "note" and "cc" whatever its type. Setting one
                // of them does not switch the type, which only "type" does.
                if (const auto v2 = valueOf(v, 0, ControlValue::kMaxNote, notes))
                    changes.push_back({r.row, Change::Note, *v2});
                else
                    bad(key, "0 to 127, or a name from \"C -1\" to \"G 9\"");
            } else if (key == "channel") {
                std::optional<int> ch = valueOf(v, 1, 16);
                // 17 stands for "--" so that the subtraction below fits every case: 1 becomes 0,
                // 16 becomes 15 and "--" becomes 16. A plain 17 is out of range and stays an
                // error.
                if (!ch && v.toString() == "--") ch = 17;
                if (!ch) {
                    bad(key, "1 to 16, or \"--\"");
                    continue;
                }
                ControlValue* target = &channelRow(r);
                // emplace keeps the first entry for a row. If one control sets a shared row to 3
                // and another gives 5, the stored 2 differs from 4 and both names are reported.
                // Equal channels pass, and the row is merely set twice.
                const auto [at, fresh] = channels.emplace(target, std::make_pair(name, *ch - 1));
                if (!fresh && at->second.second != *ch - 1) {
                    errors << QStringLiteral("%1 and %2 share one channel: give both the same")
                                  .arg(at->second.first, name);
                    continue;
                }
                changes.push_back({target, Change::Channel, *ch - 1});
            } else if (key == "mode" && u.mode) {
                if (const auto m = valueOf(v, 0, ControlValue::kMaxMode, modeList()))
                    changes.push_back({r.row, Change::Mode, *m});
                else
                    bad(key, "\"toggle\" or \"momentary\"");
            } else {
                errors << QStringLiteral("%1 has no field \"%2\"").arg(name, key);
            }
        }
    }
    // Up to here no row has been touched, so returning now leaves the preset as it was.
    if (!errors.isEmpty()) return result;
    for (const Change& ch : changes) {
        // The values have passed their range checks, and the largest, a controller number of 171,
        // fits in a byte.
        const auto v = std::uint8_t(ch.value);
        switch (ch.field) {
            case Change::Type:
                ch.row->setType(v);
                break;
            case Change::CC:
                ch.row->setCC(v);
                break;
            case Change::Note:
                ch.row->setNote(v);
                break;
            case Change::Channel:
                ch.row->setChannel(v);
                break;
            case Change::Mode:
                ch.row->setMode(v);
                break;
        }
    }
    return result;
}

// Both layouts are of the same model, so records at the same position are the same control. The
// comparison uses what is shown: a stored note number that differs does not count while the
// control sends a controller.
QStringList diffControls(Model model, PresetValues& a, PresetValues& b) {
    QStringList out;
    const auto ra = preset::layout(model, a), rb = preset::layout(model, b);
    for (std::size_t i = 0; i < ra.size() && i < rb.size(); ++i) {
        const Sends sa = sendsOf(ra[i]), sb = sendsOf(rb[i]);
        if (sa == sb) continue;
        QStringList parts;
        // Type and value are reported together, since a number means little without knowing
        // whether it is a note or a controller.
        if (sa.type != sb.type || sa.value != sb.value)
            parts
                << QStringLiteral("sends %1 %2 -> %3 %4").arg(sa.type, sa.value, sb.type, sb.value);
        if (sa.channel != sb.channel)
            parts << QStringLiteral("channel %1 -> %2").arg(sa.channel, sb.channel);
        if (sa.mode != sb.mode) parts << QStringLiteral("mode %1 -> %2").arg(sa.mode, sb.mode);
        out << ra[i].name() + ": " + parts.join(QStringLiteral(", "));
    }
    return out;
}

}  // namespace tovrel::preset
