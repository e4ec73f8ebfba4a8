#pragma once

#include <QString>

#include <vector>

struct OrbiconOptions;

// Where an option acts: in the interactive window, on the one picture of
// --render, in --benchmark's frames, in the pictures of --path, --turntable and
// --quilt. The help and version options act nowhere (0).
enum OptionUse : unsigned {
    kInWindow = 1,
    kInRender = 2,
    kInBenchmark = 4,
    kInSequences = 8,
    kEverywhere = kInWindow | kInRender | kInBenchmark | kInSequences,
};

// What an option's value is, and so how it is read and checked.
enum class OptionKind {
    Switch,   // no value
    Text,     // taken as given, or read by the option's store
    Number,   // a finite number in [low, high]
    Positive, // a finite number above 0
    Whole,    // an integer in [low, high]
    Numbers,  // `count` finite numbers split by commas, each in [low, high]; with
              // `fewest`, from that many to `count`
    Grid,     // AxB, two integers each in [low, high]
};

// A refused value: one line naming the option and what it takes.
struct OptionError {
    QString message;
};

struct OptionValue;

// One option of the orbicon command line. The table of them makes the parser,
// checks the values and gives --help its lines; the manual page (data/orbicon.1)
// is written by hand and a test holds its option list to the table: names,
// value names, ranges and the heading of where each acts.
struct OrbiconOption {
    const char* name;      // the long name, without the dashes
    const char* valueName; // none for a switch
    const char* help;      // --help's text; optionHelp() adds the range
    unsigned use;          // OptionUse flags
    OptionKind kind;
    const char* what = nullptr; // what the value is in a refusal: "--yaw needs degrees from …"
    double low = 0, high = 0;
    // Stores a checked value into the options; throws OptionError for a value
    // the kind cannot check (a file that cannot be read, a word not known).
    void (*store)(const OptionValue& value, OrbiconOptions* options) = nullptr;
    int count = 1;                   // Numbers: how many
    const char* needs = nullptr;     // the option without which this one means nothing
    const char* refusal = nullptr;   // instead of "--NAME needs WHAT RANGE, not %1": %1 the value,
                                     // %2 low, %3 high
    const char* shortName = nullptr; // one letter, or none
    int fewest = 0;                  // Numbers: at least this many (0: exactly count)
};

// A value as read by its option's kind.
struct OptionValue {
    const OrbiconOption& option;
    QString text;
    std::vector<double> numbers; // Number, Positive, Whole: one; Numbers: count; Grid: two

    double number() const { return numbers.at(0); }
    int whole(size_t i = 0) const { return int(numbers.at(i)); }
};

// Every option, in the order --help lists them and their values are checked.
const std::vector<OrbiconOption>& orbiconOptionTable();
const OrbiconOption* findOrbiconOption(const QString& name);

// Reads `text` as `option`'s kind; throws OptionError when it is not a value
// the option takes.
OptionValue readOptionValue(const OrbiconOption& option, const QString& text);
// The one-line refusal of `text` for `option`.
[[noreturn]] void refuseOptionValue(const OrbiconOption& option, const QString& text);

// The range of the values, as --help and the manual page state it ("from -360
// to 360", "each from 0 to 1"); empty for kinds without one.
QString optionRange(const OrbiconOption& option);
// The help text with the range added.
QString optionHelp(const OrbiconOption& option);
// The heading of the manual page's option list under which the option stands,
// from where it acts.
QString optionGroup(const OrbiconOption& option);
// Set without --render, the option has nothing to act on.
bool goesWithRender(const OrbiconOption& option);
// Set with --path, --turntable or --quilt, the option has nothing to act on.
bool goesWithSinglePicture(const OrbiconOption& option);
