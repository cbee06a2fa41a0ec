/*
 * Turns the arguments of split, mix and merge into command structures, or throws UsageError at the
 * first thing that doesn't fit. ArgumentReader cuts the list into options and operands, and each
 * parser loops over these, storing values and collecting files. Checks that need the whole line,
 * such as the number of files, wait until the loop is over and are skipped when help was asked
 * for. Values stay text here: numbers and page ranges are not parsed, and no file is opened.
 */
#include "cli/SubcommandOptions.h"

#include <functional>
#include <optional>

namespace {

// One argument as the reader sees it: an option (with its value, when it takes
// one) or an operand.
struct Argument {
    // False also for what follows "--", even if it starts with a dash.
    bool isOption = false;
    QString name;   // "--into", "-o"
    QString value;  // the option's value; an operand's text
};

// GNU conventions: "--name VALUE" or "--name=VALUE", "-o VALUE", "--" ends the
// options, "-" alone is an operand. Options that take no value refuse "=VALUE",
// except those listed as taking an optional one.
class ArgumentReader {
public:
    // The arguments are held by reference, so the list has to outlive the reader; the three option
    // lists are its own copies.
    ArgumentReader(const QStringList& arguments, QStringList withValue, QStringList flags, QStringList optionalValue)
        : arguments_(arguments)
        , withValue_(std::move(withValue))
        , flags_(std::move(flags))
        , optionalValue_(std::move(optionalValue))
    {}

    // Gives the next option or operand, and nullopt at the end. An option's separate value is
    // consumed in the same call, so the parsers don't see it as an operand.
    std::optional<Argument> next()
    {
        if (index_ >= arguments_.size())
            return std::nullopt;
        const QString& text = arguments_[index_++];
        if (!optionsEnded_ && text == QLatin1String("--")) {
            optionsEnded_ = true;
            // Goes one level deep at most: options have ended now, so a second "--" is returned as
            // an operand.
            return next();
        }
        if (optionsEnded_ || !text.startsWith(QLatin1Char('-')) || text == QLatin1String("-"))
            return Argument{false, QString(), text};
        QString name = text;
        std::optional<QString> inlineValue;
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        // Only the first '=' separates, so "--into=a=b" gives the value "a=b". A short option is
        // not split, so "-o=x" is looked up whole and refused, and "--=x" has no name before the
        // sign.
        if (text.startsWith(QLatin1String("--")) && equals > 2) {
            name = text.left(equals);
            inlineValue = text.mid(equals + 1);
        }
        // Comes before the lookups, so that "--password=x" gets the explanation, which repeats
        // only the name, instead of the unrecognized-option error, which repeats the whole
        // argument.
        refusePasswordOnTheCommandLine(name);
        if (flags_.contains(name)) {
            if (inlineValue)
                throw UsageError{QStringLiteral("option '%1' doesn't allow an argument").arg(name)};
            return Argument{true, name, QString()};
        }
        // An optional value counts only when joined by '='. In "--progress always" the word
        // "always" becomes an operand, as there is no telling it from a file name.
        if (optionalValue_.contains(name))
            return Argument{true, name, inlineValue.value_or(QString())};
        if (withValue_.contains(name)) {
            if (inlineValue)
                return Argument{true, name, *inlineValue};
            if (index_ >= arguments_.size())
                throw UsageError{QStringLiteral("option '%1' requires an argument").arg(name)};
            // Taken whatever it looks like: "--into --json" names a directory "--json", and a lone
            // "-" gets through as standard input for the password files.
            return Argument{true, name, arguments_[index_++]};
        }
        throw UsageError{QStringLiteral("unrecognized option '%1'").arg(text)};
    }

private:
    // Anything else that names a password would put it where every user of the
    // machine can read it (the process list, the shell's history).
    void refusePasswordOnTheCommandLine(const QString& name) const
    {
        // The value-taking options name files, not passwords, so they pass. The list is the
        // subcommand's own: --a-password-file passes in mix but is refused in split.
        if (!name.contains(QLatin1String("password"), Qt::CaseInsensitive) || withValue_.contains(name))
            return;
        throw UsageError{QStringLiteral("%1: a password is never taken on the command line, where other users "
                                        "of this machine can read it; put it on the first line of a file and "
                                        "give --password-file FILE (or --encrypt-password-file FILE for the "
                                        "outputs), or '-' to read it from standard input")
                             .arg(name)};
    }

    const QStringList& arguments_;
    QStringList withValue_, flags_, optionalValue_;
    qsizetype index_ = 0;
    bool optionsEnded_ = false;
};

const QStringList CommonWithValue{QStringLiteral("--password-file"), QStringLiteral("--encrypt-password-file"),
                                  QStringLiteral("--watermark"), QStringLiteral("--at")};
const QStringList CommonFlags{QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("--json")};
const QStringList CommonOptional{QStringLiteral("--progress")};

// Stores the value and marks it as given; a repeat is an error, not a silent replacement.
void setOnce(QString& field, bool& given, const Argument& argument)
{
    if (given)
        throw UsageError{QStringLiteral("option '%1' given twice").arg(argument.name)};
    field = argument.value;
    given = true;
}

// The options every subcommand shares; false when `argument` is none of them.
bool readCommonOption(CommonOptions& common, const Argument& argument)
{
    const QString& name = argument.name;
    // A throwaway flag for setOnce. For the two password files and the watermark, a null string in
    // `common` means not given yet, so the flag is worked out from it; --at has a lasting flag
    // instead.
    bool given = false;
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        common.help = true;
    } else if (name == QLatin1String("--json")) {
        common.json = true;
    } else if (name == QLatin1String("--progress")) {
        if (argument.value.isEmpty() || argument.value == QLatin1String("auto"))
            common.progress = ProgressWhen::Auto;
        else if (argument.value == QLatin1String("always"))
            common.progress = ProgressWhen::Always;
        else if (argument.value == QLatin1String("never"))
            common.progress = ProgressWhen::Never;
        else
            throw UsageError{QStringLiteral("--progress: '%1' is none of auto, always, never").arg(argument.value)};
    } else if (name == QLatin1String("--password-file")) {
        given = !common.passwordFile.isNull();
        setOnce(common.passwordFile, given, argument);
    } else if (name == QLatin1String("--encrypt-password-file")) {
        given = !common.encryptPasswordFile.isNull();
        setOnce(common.encryptPasswordFile, given, argument);
    } else if (name == QLatin1String("--watermark")) {
        given = !common.watermark.isNull();
        setOnce(common.watermark, given, argument);
    } else if (name == QLatin1String("--at")) {
        setOnce(common.at, common.hasAt, argument);
    } else {
        return false;
    }
    return true;
}

// The first list is taken by value, so the shared constants stay as they are.
QStringList joined(QStringList a, const QStringList& b)
{
    a += b;
    return a;
}

}  // namespace

// Accepts options and the file in any order, which is why --from is checked against the rule only
// after the loop.
SplitCommand parseSplitCommand(const QStringList& arguments)
{
    static const QStringList withValue =
        joined(CommonWithValue, {"--pages-per-file", "--ranges", "--groups", "--every", "--from", "--into", "--name"});
    ArgumentReader reader(arguments, withValue, CommonFlags, CommonOptional);
    SplitCommand command;
    QStringList files;
    while (const std::optional<Argument> argument = reader.next()) {
        if (!argument->isOption) {
            files.append(argument->value);
            continue;
        }
        const QString& name = argument->name;
        if (readCommonOption(command.common, *argument))
            continue;
        const struct {
            const char* option;
            SplitRuleKind rule;
        } rules[] = {{"--pages-per-file", SplitRuleKind::PagesPerFile},
                     {"--ranges", SplitRuleKind::Ranges},
                     {"--groups", SplitRuleKind::Groups},
                     {"--every", SplitRuleKind::Every}};
        bool isRule = false;
        for (const auto& rule : rules) {
            if (name != QLatin1String(rule.option))
                continue;
            // OnePagePerFile stands for no rule so far. Giving the same rule twice is refused as
            // well: after "--groups 2" a second "--groups 3" finds the rule already set.
            if (command.rule != SplitRuleKind::OnePagePerFile)
                throw UsageError{
                    QStringLiteral("%1: only one rule at a time (%2 was given already)").arg(name, command.ruleOption)};
            command.rule = rule.rule;
            // Kept as typed, for messages about the rule. The argument itself goes to `ranges` for
            // --ranges and to `size` for the other three.
            command.ruleOption = name;
            (rule.rule == SplitRuleKind::Ranges ? command.ranges : command.size) = argument->value;
            isRule = true;
        }
        if (isRule)
            continue;
        if (name == QLatin1String("--from"))
            setOnce(command.from, command.hasFrom, *argument);
        else if (name == QLatin1String("--into"))
            setOnce(command.into, command.hasInto, *argument);
        else if (name == QLatin1String("--name"))
            setOnce(command.name, command.hasName, *argument);
    }
    // With --help a missing file is no error, but an unknown option earlier or later on the line
    // has already thrown.
    if (command.common.help)
        return command;
    if (command.hasFrom && command.rule != SplitRuleKind::Groups && command.rule != SplitRuleKind::Every)
        throw UsageError{QStringLiteral("--from: a start page belongs to --groups N or --every N")};
    if (files.isEmpty())
        throw UsageError{QStringLiteral("split: no file to split")};
    if (files.size() > 1)
        throw UsageError{QStringLiteral("split: one file at a time ('%1' is one too many)").arg(files[1])};
    command.file = files.first();
    return command;
}

MixCommand parseMixCommand(const QStringList& arguments)
{
    static const QStringList withValue =
        joined(CommonWithValue, {"--a-groups", "--a-every", "--a-from", "--b-groups", "--b-every", "--b-from",
                                 "--a-password-file", "--b-password-file", "--into", "--name"});
    ArgumentReader reader(arguments, withValue, CommonFlags, CommonOptional);
    MixCommand command;
    QStringList files;
    while (const std::optional<Argument> argument = reader.next()) {
        if (!argument->isOption) {
            files.append(argument->value);
            continue;
        }
        const QString& name = argument->name;
        if (readCommonOption(command.common, *argument))
            continue;
        if (name == QLatin1String("--into")) {
            setOnce(command.into, command.hasInto, *argument);
            continue;
        }
        if (name == QLatin1String("--name")) {
            setOnce(command.name, command.hasName, *argument);
            continue;
        }
        // What gets this far starts with "--a-" or "--b-", since the other names in the list were
        // handled above. Both prefixes have four characters, so mid(4) turns "--a-every" into
        // "every". A new mix option without such a prefix has to be handled before this line, or
        // it would be read as one for B.
        MixSide& side = name.startsWith(QLatin1String("--a-")) ? command.a : command.b;
        const QString what = name.mid(4);  // "groups", "every", "from", "password-file"
        if (what == QLatin1String("from")) {
            setOnce(side.from, side.hasFrom, *argument);
        } else if (what == QLatin1String("password-file")) {
            bool given = !side.passwordFile.isNull();
            setOnce(side.passwordFile, given, *argument);
        } else {
            // Groups and every share this field, so "--a-groups 2 --a-every 3" is refused, while A
            // and B may follow different rules.
            if (!side.sizeOption.isEmpty())
                throw UsageError{QStringLiteral("%1: only one rule per file (%2 was given already)").arg(name, side.sizeOption)};
            side.sizeOption = name;
            side.every = what == QLatin1String("every");
            side.size = argument->value;
        }
    }
    if (command.common.help)
        return command;
    if (files.size() < 2)
        throw UsageError{QStringLiteral("mix: two files are needed, A and B")};
    if (files.size() > 2)
        throw UsageError{QStringLiteral("mix: two files only ('%1' is one too many)").arg(files[2])};
    // Order decides the roles: the first operand is A, the second B, wherever the options stand.
    command.fileA = files[0];
    command.fileB = files[1];
    return command;
}

// Here the order of the arguments carries meaning: --pages and --password-file attach to the file
// appended last, so each operand is stored at once instead of being collected for later.
MergeCommand parseMergeCommand(const QStringList& arguments)
{
    static const QStringList withValue = joined(CommonWithValue, {"--pages", "-o", "--output"});
    ArgumentReader reader(arguments, withValue, CommonFlags, CommonOptional);
    MergeCommand command;
    while (const std::optional<Argument> argument = reader.next()) {
        if (!argument->isOption) {
            command.files.append(MergeFile{argument->value, QString(), false, QString()});
            continue;
        }
        const QString& name = argument->name;
        if (name == QLatin1String("--pages")) {
            if (command.files.isEmpty())
                throw UsageError{QStringLiteral("--pages: give it after the file whose pages it takes")};
            MergeFile& file = command.files.last();
            // Tested per entry, not per path: "a.pdf --pages 1 b.pdf a.pdf --pages 7" is accepted
            // and lists a.pdf twice with different pages.
            if (file.hasPages)
                throw UsageError{QStringLiteral("--pages: given twice for '%1'").arg(file.path)};
            file.pages = argument->value;
            file.hasPages = true;
        } else if (name == QLatin1String("--password-file") && !command.files.isEmpty()) {
            // After a file: that file's own password.
            MergeFile& file = command.files.last();
            if (!file.passwordFile.isNull())
                throw UsageError{QStringLiteral("--password-file: given twice for '%1'").arg(file.path)};
            file.passwordFile = argument->value;
        } else if (name == QLatin1String("-o") || name == QLatin1String("--output")) {
            // Both spellings fill one field, so "-o x --output y" counts as given twice.
            setOnce(command.output, command.hasOutput, *argument);
        } else {
            // The result can be ignored: the reader lets through only listed options, and merge's
            // own are handled above. A --password-file before the first file also lands here and
            // becomes the common one.
            readCommonOption(command.common, *argument);
        }
    }
    if (command.common.help)
        return command;
    if (command.files.isEmpty())
        throw UsageError{QStringLiteral("merge: no files to merge")};
    // An empty name, as from "--output=", is refused like a missing one.
    if (!command.hasOutput || command.output.isEmpty())
        throw UsageError{QStringLiteral("merge: no output file; give -o OUTPUT")};
    return command;
}
