// The option table against what is made from it: each option's good value
// stored where it belongs, the ends of its range taken and values past them
// refused with one line naming the option, the rules between options, and
// --help and the manual page listing exactly the table's options.
#include "CommandLine.h"
#include "OrbiconOptionTable.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Joins the two dashes to a table name, which is stored without them: "zoom" becomes "--zoom".
QString dashed(const char* name) {
    return QStringLiteral("--") + QLatin1String(name);
}

// Twelve significant digits keep short decimals as written, so 0.1 gives "0.1" and 100 gives
// "100". The same text serves as an argument and is later looked for in the refusal line.
QString number(double value) {
    return QString::number(value, 'g', 12);
}

struct Parsed {
    // Empty when the parser took the arguments and the program would go on; 0 after `--help`, 1
    // after a refusal.
    std::optional<int> exit;
    QString out, err;
    OrbiconOptions options;
};

// Runs the real parser in this process and collects what it prints. Both captures have to be
// fetched before the next call, since gtest allows one active capture per stream.
Parsed parse(const QStringList& arguments) {
    Parsed p;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The first entry stands for the program name, as in argv, so the arguments under test begin
    // at the second.
    p.exit = parseCommandLine(QStringList{"orbicon"} + arguments, &p.options);
    p.out = QString::fromStdString(testing::internal::GetCapturedStdout());
    p.err = QString::fromStdString(testing::internal::GetCapturedStderr());
    return p;
}

// A good value of each option (none for a switch) and how it shows in the options.
struct GoodCase {
    const char* option;
    QString value;
    // Looks at the parsed options and says whether the value landed in its own field.
    std::function<bool(const OrbiconOptions&)> stored;
};

class OptionTable : public ::testing::Test {
protected:
    // A fatal failure here, also one inside `write`, keeps the test body from running, so no test
    // goes on without its files.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        write("scene.lfs", ""); // what it holds is read only once the window opens it
        // Width 64 and zoom 2 are the numbers the `camera-in` case looks for after parsing.
        write("camera.json",
              R"({"modelview": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1],
                  "projection": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1],
                  "width": 64, "height": 48,
                  "pose": {"rotation": [1, 0, 0, 0], "zoom": 2, "pan": [0, 0]}})");
        // A member without enclosing braces, so that it can be spliced into both keyframes below,
        // at times 0 and 1.
        const QByteArray pose = R"("camera": {"rotation": [1,0,0,0], "zoom": 1.5, "pan": [0,0]})";
        write("path.json", "[{\"time\": 0, " + pose + "}, {\"time\": 1, " + pose + "}]");
    }
    void write(const char* name, const QByteArray& bytes) {
        // The file is closed when this local goes out of scope, so its bytes are written out
        // before a parse reads them.
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    // Built anew on each call because two of the values are paths in this fixture's temporary
    // directory. Some values differ from the plainest spelling on purpose: "64X32" with a capital
    // X, " 15.5" with a leading space, "Anaglyph" with a capital A. The exact comparisons of
    // decimals hold because the text and the literal round to the same double.
    std::vector<GoodCase> goodCases() const {
        const QString camera = path("camera.json"), cameraPath = path("path.json");
        using O = OrbiconOptions;
        return {
            {"render", "picture.png", [](const O& o) { return o.renderOut == "picture.png"; }},
            {"benchmark", "10", [](const O& o) { return o.benchmarkFrames == 10; }},
            {"size", "64X32", [](const O& o) { return o.size == QSize(64, 32) && o.sizeGiven; }},
            {"yaw", "-120", [](const O& o) { return o.yaw == -120; }},
            {"pitch", " 15.5", [](const O& o) { return o.pitch == 15.5; }},
            {"zoom", "2.2", [](const O& o) { return o.zoom == 2.2; }},
            {"pan", "0, 0.35", [](const O& o) { return o.pan == QPointF(0, 0.35) && o.panGiven; }},
            {"stereo", "Anaglyph", [](const O& o) { return o.anaglyph; }},
            {"proxy", QString(), [](const O& o) { return o.proxy; }},
            {"confidence", QString(), [](const O& o) { return o.confidence; }},
            {"frame", "2", [](const O& o) { return o.frame == 2; }},
            {"weights", "1,0.5,0,0",
             [](const O& o) {
                 return o.weights == std::array<double, 4>{1, 0.5, 0, 0};
             }},
            {"camera-out", "camera-out.json",
             [](const O& o) { return o.cameraOut == "camera-out.json"; }},
            {"fps", "12", [](const O& o) { return o.fps == 12.0; }},
            {"overlays", QString(), [](const O& o) { return o.overlays; }},
            {"level", "auto",
             [](const O& o) { return o.level && *o.level == LevelOfDetail::automatic(); }},
            {"compare", QString(), [](const O& o) { return o.compare; }},
            {"aperture", "0.2", [](const O& o) { return o.refocus.aperture == 0.2; }},
            {"focus", "2.5", [](const O& o) { return o.refocus.focus == 2.5; }},
            {"aperture-samples", "12", [](const O& o) { return o.refocus.samples == 12; }},
            {"samples", "3", [](const O& o) { return o.antiAlias.perSide == 3; }},
            {"edge-samples", "4", [](const O& o) { return o.antiAlias.edgePerSide == 4; }},
            {"camera-in", camera,
             [](const O& o) {
                 // The optionals are tested before they are dereferenced, so an option that stored
                 // nothing fails the test instead of crashing it.
                 return o.views.cameraIn && o.views.cameraIn->width == 64 &&
                        o.views.cameraIn->pose && o.views.cameraIn->pose->zoom == 2.0;
             }},
            {"path", cameraPath,
             [cameraPath](const O& o) {
                 // The path is captured by value, since the returned predicate outlives the local
                 // it was copied from.
                 return o.views.pathFile == cameraPath && !o.views.pathJson.isEmpty();
             }},
            {"turntable", "36", [](const O& o) { return o.views.turntable == 36; }},
            {"quilt", "8x6",
             [](const O& o) {
                 return o.views.quilt && o.views.quilt->columns() == 8 &&
                        o.views.quilt->rows() == 6;
             }},
            {"view-cone", "30", [](const O& o) { return o.views.viewCone == 30.0; }},
            {"quilt-name", QString(), [](const O& o) { return o.views.quiltName; }},
        };
    }

    // The value is dropped when the option has no value name, so callers need not tell switches
    // apart: zoom gives `--zoom 2.2`, proxy gives `--proxy` alone.
    QStringList given(const OrbiconOption& option, const QString& value) const {
        QStringList arguments{dashed(option.name)};
        if (option.valueName) arguments << value;
        return arguments;
    }
    QString goodValue(const char* name) const {
        for (const GoodCase& c : goodCases())
            if (QLatin1String(c.option) == QLatin1String(name)) return c.value;
        // A switch and an unknown name both give a null string; `given` ignores it for a switch.
        return QString();
    }
    // What `option` needs besides itself to be taken: the option it goes with,
    // a picture to act on, a FILE for the headless modes.
    QStringList context(const OrbiconOption& option) const {
        // Only one step of `needs` is followed. For an option that needs "quilt" the result is
        // `--quilt 8x6 --render frames-%03d.png scene.lfs`, with the last two as full paths.
        // `needs` has to name an option of the table, because the lookup's result is dereferenced
        // at once.
        QStringList arguments;
        if (option.needs)
            arguments << given(*findOrbiconOption(option.needs), goodValue(option.needs));
        // Left out for `--render` itself, which the caller has already put in front with its own
        // value.
        if (QLatin1String(option.name) != QLatin1String("render"))
            arguments << "--render" << path("frames-%03d.png");
        return arguments << path("scene.lfs");
    }
    // The one line of an option refused, or a failure.
    static QString oneLine(const Parsed& p) {
        EXPECT_EQ(p.exit, 1);
        // The newline that ends the message would give an empty last part; skipping empty parts
        // leaves just the lines with text.
        const QStringList lines = p.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(lines.size(), 1) << qPrintable(p.err);
        // `value(0)` gives an empty string when nothing was printed, so the caller's own checks
        // still run and fail normally.
        return lines.value(0);
    }

    QTemporaryDir m_dir;
};

// The loop goes over the table and not over the good cases, so an option added to the table
// without a case here is reported.
TEST_F(OptionTable, EveryOptionStoresItsGoodValueWhereItBelongs) {
    const std::vector<GoodCase> cases = goodCases();
    for (const OrbiconOption& option : orbiconOptionTable()) {
        if (!option.store) continue; // --help and --version answer at once
        SCOPED_TRACE(option.name);
        const auto c = std::find_if(cases.begin(), cases.end(), [&](const GoodCase& c) {
            return QLatin1String(c.option) == QLatin1String(option.name);
        });
        if (c == cases.end()) {
            ADD_FAILURE() << dashed(option.name).toStdString() << " has no good value here";
            continue;
        }
        const Parsed p = parse(given(option, c->value) + context(option));
        // Fatal, so the predicate below sees only options from a parse that was accepted.
        ASSERT_EQ(p.exit, std::nullopt) << qPrintable(p.err);
        EXPECT_TRUE(c->stored(p.options));
    }
}

TEST_F(OptionTable, TheEndsOfEveryRangeAreTakenAndValuesPastThemRefusedNamingTheOption) {
    for (const OrbiconOption& option : orbiconOptionTable()) {
        SCOPED_TRACE(option.name);
        const QString low = number(option.low), high = number(option.high);
        // How far past an end the refused values lie. A number from 0 to 10 gets a step of 0.01,
        // so -0.01 and 10.01 must be refused; whole numbers, lists and grids step by 1.
        const double step =
            option.kind == OptionKind::Number ? (option.high - option.low) / 1000 : 1;
        const QString below = number(option.low - step), above = number(option.high + step);
        // `count` numbers: each value at the place of the first.
        const auto numbers = [&](const QString& first) {
            // With a count of 4 and a low end of 0, `numbers("nan")` gives "nan,0,0,0": a single
            // bad number has to be enough to refuse the list.
            QStringList all(option.count, low);
            all[0] = first;
            return all.join(QLatin1Char(','));
        };
        QStringList taken, refused;
        switch (option.kind) {
        case OptionKind::Number:
            taken = {low, high};
            // "1e400" is written like a number but is too large for a double.
            refused = {below, above, "nan", "inf", "-inf", "1e400", ""};
            break;
        case OptionKind::Whole:
            taken = {low, high};
            // The low end plus a half lies between two whole numbers: with a low end of 1, "1.5"
            // is refused for its fraction, not for its size.
            refused = {below, above, number(option.low + 0.5), "nan", "inf", ""};
            break;
        case OptionKind::Positive:
            // Any finite number above zero counts, so values near both limits of a double stand in
            // for the ends, and `low` and `high` are not used.
            taken = {"1e-300", "1e300"};
            refused = {"0", "-1", "nan", "inf", ""};
            break;
        case OptionKind::Numbers: {
            // From `fewest` numbers, where the option takes fewer than `count`.
            const int fewest = option.fewest > 0 ? option.fewest : option.count;
            // With a count of 4, `fewest` 2 and a range of 0 to 1, these are "0,0,0,0", "1,0,0,0"
            // and "1,1".
            taken = {numbers(low), numbers(high), QStringList(fewest, high).join(QLatin1Char(','))};
            // The last of these is a valid list with one number too many.
            refused = {numbers(below), numbers(above), numbers("nan"), numbers("inf"),
                       numbers(low) + QLatin1Char(',') + low};
            // One number too few. With a `fewest` of 1 there is no shorter list to try.
            if (fewest > 1) refused << QStringList(fewest - 1, low).join(QLatin1Char(','));
            break;
        }
        case OptionKind::Grid:
            taken = {low + "x" + low, high + "x" + high};
            // The value below the range is put on the left side and the one above it on the right,
            // so both sides are checked. With a low end of 1 the malformed ones are "nanx1", "1",
            // "1x" and "1x1x1".
            refused = {below + "x" + low, low + "x" + above,          "nanx" + low, low,
                       low + "x",         low + "x" + low + "x" + low};
            break;
        case OptionKind::Switch:
        case OptionKind::Text:
            // Continues the loop over the options, not the switch: these kinds have no range to
            // test.
            continue;
        }
        for (const QString& value : taken) {
            const Parsed p = parse(given(option, value) + context(option));
            EXPECT_EQ(p.exit, std::nullopt) << qPrintable(value) << ": " << qPrintable(p.err);
        }
        for (const QString& value : refused) {
            SCOPED_TRACE(value.toStdString());
            // Some of these values, such as "-1" and "-inf", begin with a dash, yet must be
            // reported as this option's value and not as options of their own.
            const QString line = oneLine(parse(given(option, value) + context(option)));
            // The space after the name matters: without it a line about `--aperture-samples` would
            // pass for `--aperture`.
            EXPECT_TRUE(line.startsWith(QStringLiteral("orbicon: ") + dashed(option.name) + ' '))
                << qPrintable(line);
            EXPECT_TRUE(line.endsWith(' ' + value)) << qPrintable(line);
            // The line says what the option takes.
            if (option.kind != OptionKind::Positive) {
                EXPECT_TRUE(line.contains(high)) << qPrintable(line);
            }
        }
    }
}

TEST_F(OptionTable, OptionsOutOfPlaceAreRefusedNamingWhatTheyGoWith) {
    // The scene file exists, so a refusal below comes from the combination of options and not from
    // a missing FILE.
    const QString file = path("scene.lfs"), frames = path("frames-%03d.png");
    const QString cameraPath = path("path.json");
    const struct {
        QStringList arguments;
        // The expected text without the "orbicon: " in front, which the comparison adds.
        QString line;
    } cases[] = {
        {{"--render", "one.png"}, "--render and --benchmark need a FILE"},
        {{"--turntable", "3", file}, "--turntable goes with --render"},
        {{"--camera-out", "c.json", file}, "--camera-out goes with --render"},
        {{"--quilt", "2x2", "--view-cone", "30", file}, "--quilt goes with --render"},
        {{"--focus", "2", "--render", frames, file},
         "--focus and --aperture-samples go with --aperture"},
        {{"--quilt-name", "--render", frames, file},
         "--view-cone and --quilt-name go with --quilt"},
        {{"--aperture", "0.1", "--stereo", "anaglyph", file},
         "--aperture does not go with --stereo anaglyph"},
        {{"--samples", "3", "--edge-samples", "3", file},
         "--samples does not go with --edge-samples"},
        {{"--path", cameraPath, "--zoom", "2", "--render", frames, file},
         "--path sets the view: it takes no --zoom"},
        {{"--path", cameraPath, "--quilt", "2x2", "--render", frames, file},
         "--path, --turntable and --quilt go one at a time"},
        {{"--camera-out", "c.json", "--quilt", "2x2", "--render", frames, file},
         "--camera-out goes with a single picture, not --quilt"},
        // A comparison is of one picture: with a sequence it would be left out unsaid.
        {{"--compare", "--turntable", "3", "--render", frames, file},
         "--compare goes with a single picture, not --turntable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Compared whole, so a change of wording in the parser needs the same change here.
        // Standard strings let gtest print both texts readably.
        EXPECT_EQ(oneLine(parse(c.arguments)).toStdString(), ("orbicon: " + c.line).toStdString());
    }
}

// The options --help lists: name, short name, value name and description.
struct HelpLine {
    // Names are kept without dashes or angle brackets, and are empty where the help shows none, to
    // compare directly with the table.
    QString shortName, valueName, description;
};

TEST_F(OptionTable, HelpListsExactlyTheTableOptionsWithTheirRanges) {
    const Parsed p = parse({"--help"});
    ASSERT_EQ(p.exit, 0);
    QMap<QString, HelpLine> listed;
    QString last;
    // Option lines are indented by exactly two spaces. The captures are the short letter, long
    // name, value name and description: "  -x, --name <V>  Text" gives "x", "name", "V" and
    // "Text".
    const QRegularExpression optionLine(R"(^  (?:-(\w), )?--([\w-]+)(?: <([^>]+)>)?\s+(.*)$)");
    // Wrapped description text is indented by six spaces or more, which keeps it apart from an
    // option line.
    const QRegularExpression continued(R"(^\s{6,}(\S.*)$)");
    bool inOptions = false;
    for (const QString& line : p.out.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Options:")) inOptions = true;
        if (line == QLatin1String("Arguments:")) inOptions = false;
        if (!inOptions) continue;
        if (const auto m = optionLine.match(line); m.hasMatch()) {
            last = m.captured(2);
            // Checked before storing, because the map would silently replace the first entry.
            EXPECT_FALSE(listed.contains(last)) << "listed twice: --" << qPrintable(last);
            listed[last] = {m.captured(1), m.captured(3), m.captured(4)};
        } else if (const auto c = continued.match(line); c.hasMatch() && !last.isEmpty()) {
            // Wrapped lines are joined again with one space, so the result can equal `optionHelp`
            // exactly, wherever the help broke the line.
            listed[last].description += ' ' + c.captured(1);
        }
    }
    for (const OrbiconOption& option : orbiconOptionTable()) {
        const QString name = QLatin1String(option.name);
        if (!listed.contains(name)) {
            ADD_FAILURE() << "--help does not list --" << option.name;
            continue;
        }
        // Taking the entry out is what makes the test work both ways: whatever remains after the
        // loop is listed but not in the table.
        const HelpLine line = listed.take(name);
        // A null name in the table turns into an empty string here, which equals the empty capture
        // of an option without one.
        EXPECT_EQ(line.shortName.toStdString(), QString::fromLatin1(option.shortName).toStdString())
            << option.name;
        EXPECT_EQ(line.valueName.toStdString(), QString::fromLatin1(option.valueName).toStdString())
            << option.name;
        EXPECT_EQ(line.description.toStdString(), optionHelp(option).toStdString()) << option.name;
        // The first character of the range text is left out of the search; the manual page test
        // looks for the whole text.
        EXPECT_TRUE(line.description.contains(optionRange(option).mid(1))) << option.name;
    }
    for (const QString& name : listed.keys())
        ADD_FAILURE() << "--help lists --" << qPrintable(name) << ", which the table lacks";
}

// One entry of the manual page's option list: a `.TP` paragraph.
struct ManualEntry {
    QString shortName, valueName, group, text;
};

// Troff as read: escapes of fonts and quotes gone, `\-` a dash.
QString plain(QString troff) {
    // Works on the by-value copy, so the caller's line stays as it was: `\fB\-\-zoom\fR` comes out
    // as `--zoom`.
    troff.remove(QRegularExpression(R"(\\f[BIRP])")).remove(QLatin1Char('"'));
    return troff.replace(QLatin1String("\\-"), QLatin1String("-"));
}

TEST_F(OptionTable, TheManualPageListsExactlyTheTableOptionsWhereTheyActWithTheirRanges) {
    QFile page(QStringLiteral(ORBICON_MANUAL_PAGE));
    // Text mode turns CR LF into a plain newline, without which whole-line comparisons such as the
    // one with ".TP" would fail on such a file.
    ASSERT_TRUE(page.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(page.readAll()).split(QLatin1Char('\n'));
    QMap<QString, ManualEntry> entries;
    // `group` is the last subsection heading and goes into each entry that follows; `current` is
    // the entry receiving text, empty when there is none.
    QString group, current;
    bool inOptions = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(QLatin1String(".SH"))) {
            // Any section heading sets this again, so the options end at the next `.SH`.
            inOptions = line == QLatin1String(".SH OPTIONS");
            current.clear();
        }
        if (!inOptions) continue;
        if (line.startsWith(QLatin1String(".SS "))) {
            group = plain(line.mid(4)).trimmed();
            current.clear();
        } else if (line == QLatin1String(".TP") && i + 1 < lines.size()) {
            // The tag: ".BI \-\-zoom " Z"" or ".BR \-h ", " \-\-help".
            const QString tag = plain(lines[++i].section(QLatin1Char(' '), 1));
            ManualEntry entry{QString(), QString(), group, QString()};
            QStringList names;
            for (const QString& word :
                 tag.split(QRegularExpression(R"(\s+)"), Qt::SkipEmptyParts)) {
                // `.BR \-h ", " \-\-help` leaves a comma as a word of its own; it would otherwise
                // be stored as the value name.
                if (word == QLatin1String(",")) continue;
                // Tested before the single dash, since a long name begins with one too.
                if (word.startsWith(QLatin1String("--")))
                    names << word.mid(2);
                else if (word.startsWith(QLatin1Char('-')))
                    entry.shortName = word.mid(1);
                else
                    entry.valueName = word;
            }
            // Fatal, because `first()` below needs at least one name.
            ASSERT_EQ(names.size(), 1) << "one option per entry: " << qPrintable(tag);
            current = names.first();
            EXPECT_FALSE(entries.contains(current)) << "listed twice: --" << qPrintable(current);
            entries[current] = entry;
        } else if (line.startsWith(QLatin1Char('.'))) {
            // Any other macro ends the entry, so text after it does not count towards the option's
            // description.
            current.clear();
        } else if (!current.isEmpty()) {
            entries[current].text += ' ' + plain(line);
        }
    }
    for (const OrbiconOption& option : orbiconOptionTable()) {
        const QString name = QLatin1String(option.name);
        if (!entries.contains(name)) {
            ADD_FAILURE() << "the manual page does not list --" << option.name;
            continue;
        }
        const ManualEntry entry = entries.take(name);
        EXPECT_EQ(entry.shortName.toStdString(),
                  QString::fromLatin1(option.shortName).toStdString())
            << "--" << option.name;
        EXPECT_EQ(entry.valueName.toStdString(),
                  QString::fromLatin1(option.valueName).toStdString())
            << "--" << option.name;
        EXPECT_EQ(entry.group.toStdString(), optionGroup(option).toStdString())
            << "--" << option.name;
        // `simplified` turns each run of white space into one space, so a range text broken over
        // two lines of the page is still found.
        EXPECT_TRUE(entry.text.simplified().contains(optionRange(option)))
            << "--" << option.name << ": the manual page does not say \""
            << qPrintable(optionRange(option)) << "\"";
    }
    // The entries no table option has taken out.
    for (const QString& name : entries.keys())
        ADD_FAILURE() << "the manual page lists --" << qPrintable(name)
                      << ", which the table lacks";
}

} // namespace
