#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <vector>

// Numeric values of orbicon's options. A value that is not a finite number in
// its range throws OptionError, whose one line names the option and the range:
// "--zoom needs a zoom factor from 0.05 to 50, not nan".
struct OptionError {
    QString message;
};

double numberOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                    const QString& what, double low, double high);
int wholeOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                const QString& what, int low, int high);
// `count` numbers separated by commas, each in [low, high].
std::vector<double> numberListOption(const QCommandLineParser& parser,
                                     const QCommandLineOption& option, int count,
                                     const QString& what, double low, double high);
