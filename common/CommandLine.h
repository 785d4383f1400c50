// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the terminal programs (tovrelctl, tovrel-sim): QCommandLineParser reads
// it; this class knows where each argument stands, so that a program reports the first problem
// in the order of the arguments and names the argument as it was typed.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <string>
#include <vector>

namespace tovrel {

// For the messages: the argument's bytes as they came.
inline std::string localText(const QString& s) {
    return s.toLocal8Bit().toStdString();
}

class CommandLine {
public:
    // `options` are every option the program knows; `argv[0]` is the program.
    CommandLine(int argc, char** argv, const QList<QCommandLineOption>& options) {
        for (int i = 0; i < argc; ++i) args_ << QString::fromLocal8Bit(argv[i]);
        for (const QCommandLineOption& o : options)
            if (!o.valueName().isEmpty()) valued_ << o.names();
        parser_.addOptions(options);
        parsed_ = parser_.parse(args_);
        value_.assign(std::size_t(args_.size()), false);
        for (int i = 1; i + 1 < args_.size(); ++i)
            if (!value_[std::size_t(i)] && takesValue(args_[i])) value_[std::size_t(i) + 1] = true;
    }

    const QCommandLineParser& parser() const { return parser_; }
    int size() const { return int(args_.size()); }

    // True when `option` (one that takes no value) was given plainly, not as --option=VALUE.
    bool isSetPlainly(const QCommandLineOption& option) const {
        const QString withValue = "--" + option.names().constLast() + "=";
        return parser_.isSet(option) &&
               find([&](const QString& a) { return a.startsWith(withValue); }) == size();
    }

    // A problem at argument `at`; the first one in the order of the arguments is kept.
    void note(int at, std::string text) {
        if (at < problemAt_) {
            problemAt_ = at;
            problem_ = std::move(text);
        }
    }
    bool hasProblem() const { return problemAt_ < size(); }
    int problemAt() const { return problemAt_; }
    const std::string& problem() const { return problem_; }

    // Notes what QCommandLineParser found wrong, each at its argument as typed: options nobody
    // knows (`unknown` makes the text), a value after an option that takes none, "--" (which
    // the parser would take as the end of the options; our programs know no such argument),
    // and a last option missing its value (`missing` makes the text from the option's name).
    template <class Unknown, class Missing>
    void noteParseProblems(Unknown unknown, Missing missing) {
        for (const QString& name : parser_.unknownOptionNames()) {
            const int i = find([&](const QString& a) {
                return a == "--" + name || a.startsWith("--" + name + "=") ||
                       (name.size() == 1 && !a.startsWith(QLatin1String("--")) &&
                        a.startsWith('-') && a.contains(name));
            });
            if (i < size()) note(i, unknown(args_[i]));
        }
        const int dashes = find([](const QString& a) { return a == QLatin1String("--"); });
        if (dashes < size()) note(dashes, unknown(args_[dashes]));
        const int withValue = find([&](const QString& a) {
            return a.startsWith(QLatin1String("--")) && a.contains('=') &&
                   !takesValue(a.section('=', 0, 0));
        });
        if (withValue < size()) note(withValue, unknown(args_[withValue]));
        if (!parsed_ && size() > 1 && takesValue(args_.constLast()) && !value_.back())
            note(size() - 1, missing(args_.constLast()));
        if (!parsed_ && !hasProblem()) note(1, localText(parser_.errorText()));
    }

    // Calls `f(value, index)` for each value of `option` in order, with the index of the
    // argument that named the option.
    template <class F>
    void forEachValue(const QCommandLineOption& option, F f) const {
        const QString name = "--" + option.names().constLast();
        int i = 0;
        for (const QString& v : parser_.values(option)) {
            for (++i; i < size(); ++i) {
                if (value_[std::size_t(i)]) continue;
                if (args_[i] == name && i + 1 < size() && value_[std::size_t(i) + 1]) break;
                if (args_[i].startsWith(name + "=")) break;
            }
            f(v, i);
        }
    }

    // The index of the first argument that is no option's value and that `match` accepts (the
    // number of arguments when none is).
    template <class Match>
    int find(Match match) const {
        for (int i = 1; i < size(); ++i)
            if (!value_[std::size_t(i)] && match(args_[i])) return i;
        return size();
    }

    // The index of an option's first argument (the number of arguments when it is not there).
    int indexOf(const QCommandLineOption& option) const {
        return find([&](const QString& a) {
            for (const QString& n : option.names())
                if (a == (n.size() == 1 ? "-" : "--") + n) return true;
            return false;
        });
    }

    // The index of the `n`-th positional argument.
    int positionalAt(int n) const {
        const QStringList positional = parser_.positionalArguments();
        int i = 0;
        for (int k = 0; k <= n && k < positional.size(); ++k)
            for (++i; i < size() && (value_[std::size_t(i)] || args_[i] != positional[k]);) ++i;
        return n < positional.size() ? i : size();
    }

private:
    bool takesValue(const QString& a) const {
        return a.startsWith(QLatin1String("--")) && valued_.contains(a.mid(2));
    }

    QStringList args_;
    QStringList valued_;  // the names of the options that take a value
    QCommandLineParser parser_;
    bool parsed_ = false;
    std::vector<bool> value_;  // the arguments taken as an option's value
    int problemAt_ = 1 << 30;
    std::string problem_;
};

}  // namespace tovrel
