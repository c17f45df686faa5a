/*
 * Reads a job file of [[take]] entries, turns each entry into the argument list of one render,
 * checks every entry, then runs them in file order. runPack reads at most kMaxJobFileBytes.
 * readJobFile splits the lines and hands each key to addKey, which tries each value alone on a
 * scratch RenderOptions and appends the matching render flags. checkEntries then appends the
 * pack-wide options and parses each whole list. Any JobFileError ends the command before the first
 * take, naming the file and line. The full argument lists are what runTakes receives, so worker
 * processes see the same flags.
 */
#include "files/SafeFiles.h"
#include "files/Text.h"
#include "vokra/Commands.h"
#include "vokra/Run.h"

#include <iostream>

// "vokra pack JOBFILE": several runs from one small file. The file is a TOML subset: a
// "[[take]]" line starts an entry, and each line after it is "key = value", the value a "quoted
// string", a number, true or false, or a one-line list of quoted strings. Every entry becomes the
// arguments of one "vokra render"; the whole file is read and checked before anything renders.
namespace cv::vokra::cli
{
namespace
{
// The most bytes runPack lets readRegularFile take from a job file.
constexpr juce::int64 kMaxJobFileBytes = 1024 * 1024;

// A job file that cannot be followed, at its line.
struct JobFileError
{
    int line = 0;
    juce::String message;
};

// One [[take]] entry: line is where its [[take]] stands, and arguments grows into a render
// argument list of flags, each followed by its value.
struct Entry
{
    int line = 0;
    juce::StringArray arguments;
};

// key in the file, the render option it sets, whether its values are paths.
struct Key
{
    const char* name;
    const char* flag;
    bool path;
};

// Only these keys are accepted, matched exactly with case. folders and type may hold lists,
// allow_partial becomes a bare switch, and every other key takes one value.
const Key kKeys[] = { { "folders", "--slot", true },
                      { "out", "--out", true },
                      { "type", "--type", false },
                      { "count", "--count", false },
                      { "randomize", "--randomize", false },
                      { "intensity", "--intensity", false },
                      { "seed", "--seed", false },
                      { "format", "--format", false },
                      { "bits", "--bits", false },
                      { "rate", "--rate", false },
                      { "crop", "--crop", false },
                      { "name", "--name", false },
                      { "preset", "--preset", false },
                      { "match", "--match", false },
                      { "peak", "--peak", false },
                      { "loudness", "--loudness", false },
                      { "allow_partial", "--allow-partial", false } };

// Linear search of kKeys; nullptr for an unknown name, which addKey reports at its line.
const Key* keyNamed (const juce::String& name)
{
    for (const auto& key : kKeys)
        if (name == key.name)
            return &key;
    return nullptr;
}

// A quoted string from text at position i, with \" and \\ escapes; i moves past it.
juce::String quoted (const juce::String& text, int& i, int line)
{
    juce::String value;
    // Called with i on the opening quote, and the ++i steps over it; for the input "a\"b" the
    // value is a"b and i ends just past the closing quote.
    for (++i; i < text.length(); ++i)
    {
        const auto c = text[i];
        if (c == '"')
        {
            ++i;
            return value;
        }
        // Only a backslash before a quote or another backslash is an escape: it is dropped and the
        // next character kept. A backslash before any other character stays as written.
        if (c == '\\' && i + 1 < text.length() && (text[i + 1] == '"' || text[i + 1] == '\\'))
            ++i;
        value += text[i];
    }
    // Reached when the line ends before a closing quote; "abc\" ends this way because its last
    // quote is escaped.
    throw JobFileError { line, "a string that is not closed" };
}

// Cuts the line at the first # outside a quoted string. Quotes toggle inString, and a backslash
// inside a string skips the next character, so an escaped quote does not end the string. Example:
// name = "a#b" # note gives name = "a#b" and a space, which readJobFile trims.
juce::String withoutComment (const juce::String& text)
{
    bool inString = false;
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == '\\' && inString)
            ++i;
        else if (text[i] == '"')
            inString = ! inString;
        else if (text[i] == '#' && ! inString)
            return text.substring (0, i);
    }
    return text;
}

juce::StringArray listValue (const juce::String& text, int line)
{
    juce::StringArray values;
    // Starts at 1, just past the '[' that valuesOf found.
    int i = 1;
    for (;;)
    {
        // Commas count as separators just like blanks, so ["a" "b"] and ["a",,"b"] read the same
        // as ["a", "b"], and [] gives an empty list.
        while (i < text.length() && (text[i] == ' ' || text[i] == '\t' || text[i] == ','))
            ++i;
        if (i < text.length() && text[i] == ']')
            break;
        // Also reached when the line ends without a closing ']'.
        if (i >= text.length() || text[i] != '"')
            throw JobFileError { line, "a list holds quoted strings: [\"a\", \"b\"]" };
        values.add (quoted (text, i, line));
    }
    // i is on the ']' here; only blank text may follow it.
    if (text.substring (i + 1).trim().isNotEmpty())
        throw JobFileError { line, "text after the end of the list" };
    return values;
}

// The values of a value's text: one, or a list's.
juce::StringArray valuesOf (const juce::String& text, int line)
{
    if (text.startsWithChar ('['))
        return listValue (text, line);
    if (text.startsWithChar ('"'))
    {
        int i = 0;
        const auto value = quoted (text, i, line);
        if (text.substring (i).trim().isNotEmpty())
            throw JobFileError { line, "text after the end of the string" };
        return { value };
    }
    // A bare value is one word with no blank, quote or bracket. Its meaning as a number or
    // true/false is left to applyOption, so count = 3 and count = "3" give the same argument.
    if (text.isEmpty() || text.containsAnyOf (" \t\"[]"))
        throw JobFileError { line, "a value is a \"string\", a number, true, false or a list" };
    return { text };
}

void addKey (Entry& entry, const juce::String& keyText, const juce::String& valueText, int line,
             const juce::File& base)
{
    const auto* key = keyNamed (keyText);
    if (key == nullptr)
        throw JobFileError { line, "unknown key \"" + keyText + "\"" };
    auto values = valuesOf (valueText, line);
    // Adds the bare --allow-partial switch for true and nothing for false; an empty list makes
    // values[0] an empty string, which fails the check.
    if (juce::String (key->flag) == "--allow-partial")
    {
        if (values[0] != "true" && values[0] != "false")
            throw JobFileError { line, "allow_partial is true or false" };
        if (values[0] == "true")
            entry.arguments.add (key->flag);
        return;
    }
    // Only folders and type may list several values; a one-item list counts as one value for any
    // key.
    if (values.size() != 1 && juce::String (key->flag) != "--slot" &&
        juce::String (key->flag) != "--type")
        throw JobFileError { line, juce::String (key->name) + " takes one value" };
    // A type list becomes one comma-joined argument: ["Kick", "Snare"] gives --type Kick,Snare.
    // folders instead adds one --slot per value.
    if (juce::String (key->flag) == "--type")
        values = { values.joinIntoString (",") };
    for (const auto& value : values)
    {
        // Each key is tried alone, so that an error names its own line.
        RenderOptions scratch;
        // Path values are resolved against the folder holding the job file, not the working
        // directory.
        const auto argument = key->path ? base.getChildFile (value).getFullPathName() : value;
        try
        {
            // scratch is discarded; the only thing that matters here is whether applyOption
            // throws.
            applyOption (scratch, key->flag, argument);
        }
        catch (const UsageError& error)
        {
            throw JobFileError { line, error.message };
        }
        // A missing sample folder stops the whole pack while the file is read, before any render.
        if (key->path && juce::String (key->flag) == "--slot" && ! juce::File (argument).exists())
            throw JobFileError { line, "the sample folder " + argument + " does not exist" };
        // Appends the flag and its value as two arguments, in file order, as they would appear on
        // a render command line.
        entry.arguments.addArray ({ key->flag, argument });
    }
}

std::vector<Entry> readJobFile (const juce::File& file, const juce::String& text)
{
    std::vector<Entry> entries;
    const auto base = file.getParentDirectory();
    const auto lines = juce::StringArray::fromLines (text);
    for (int index = 0; index < lines.size(); ++index)
    {
        // 1-based, as printed in errors.
        const int line = index + 1;
        const auto content = withoutComment (lines[index]).trim();
        if (content.isEmpty())
            continue;
        if (content == "[[take]]")
        {
            // Starts a new entry; the keys that follow go to entries.back() until the next
            // [[take]].
            entries.push_back ({ line, {} });
            continue;
        }
        if (! content.containsChar ('='))
            throw JobFileError { line, "expected [[take]] or key = value" };
        if (entries.empty())
            throw JobFileError { line, "a key before the first [[take]]" };
        // Splits at the first '=', so a value may itself contain '=' characters.
        addKey (entries.back(), content.upToFirstOccurrenceOf ("=", false, false).trim(),
                content.fromFirstOccurrenceOf ("=", false, false).trim(), line, base);
    }
    if (entries.empty())
        throw JobFileError { 1, "no [[take]] entry" };
    return entries;
}

// Every entry's options, or the first error in the file.
std::vector<RenderOptions> checkEntries (std::vector<Entry>& entries,
                                         const juce::StringArray& common)
{
    std::vector<RenderOptions> all;
    for (auto& entry : entries)
    {
        // The pack-wide options go after the entry's own. This also changes entries, so runTakes
        // later gets the same full list.
        entry.arguments.addArray (common);
        try
        {
            // The whole list is parsed as one render command; any error is reported at the entry's
            // [[take]] line.
            all.push_back (parseRenderOptions (entry.arguments));
            // No job key sets savePreset; this rejects it if the parsed list still carries it.
            if (all.back().savePreset.isNotEmpty())
                throw UsageError { "a job file saves no presets" };
        }
        catch (const UsageError& error)
        {
            throw JobFileError { entry.line, error.message };
        }
    }
    return all;
}

// The options that hold for every entry: what follows the job file on the command line.
juce::StringArray commonOptions (const juce::StringArray& args)
{
    juce::StringArray common;
    // args[0] is the job file itself, so the options start at index 1.
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& flag = args[i];
        if (flag == "--json" || flag == "--fail-fast")
            common.add (flag);
        else if ((flag == "--jobs" || flag == "--shard") && i + 1 < args.size())
            common.addArray ({ flag, args[++i] });
        else
            throw UsageError { "unknown pack option " + flag };
    }
    return common;
}
} // namespace

int runPack (const juce::StringArray& args)
{
    if (args.isEmpty())
        throw UsageError { "give the job file" };
    // Options are checked before the file is read, so a bad option fails without touching the
    // file.
    const auto common = commonOptions (args);
    const auto file = absolutePath (args[0]);
    juce::MemoryBlock bytes;
    if (const auto read = safefiles::readRegularFile (file, kMaxJobFileBytes, bytes); read.failed())
    {
        std::cerr << "vokra: cannot read " << text::plain (file.getFullPathName()) << ": "
                  << text::plain (read.getErrorMessage()) << "\n";
        return 1;
    }

    std::vector<Entry> entries;
    std::vector<RenderOptions> options;
    try
    {
        // Every entry is read and checked before the first take renders, so an error anywhere
        // means nothing is rendered.
        entries = readJobFile (file, bytes.toString());
        options = checkEntries (entries, common);
    }
    catch (const JobFileError& error)
    {
        std::cerr << "vokra: " << text::plain (file.getFullPathName()) << ":" << error.line << ": "
                  << text::plain (error.message) << "; nothing rendered\n";
        return 1;
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    Totals totals;
    bool going = true;
    // Entries run in file order. Once runTakes returns false, each later entry only adds to
    // skipped: count times its number of types, with at least one; count 4 with type = ["Kick",
    // "Snare"] adds 8.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (going)
            going = runTakes (options[i], entries[i].arguments, totals);
        else
            totals.skipped +=
                options[i].count * std::max (1, static_cast<int> (options[i].tags.size()));
    }
    // json is set only by the pack-wide options, so the first entry's setting holds for every
    // entry.
    printSummary (totals, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0,
                  options.front().json);
    // Exit status 1 if any take in any entry failed.
    return totals.failed > 0 ? 1 : 0;
}

} // namespace cv::vokra::cli
