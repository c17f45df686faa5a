/*
 * Turns the render command's arguments into a RenderOptions, and holds small parsing helpers the
 * other commands share. parseRenderOptions walks the arguments left to right. A flag that
 * applySwitch knows takes no value; any other flag consumes the next argument through applyOption,
 * which validates it and throws UsageError with a message naming the allowed values. Only after
 * every argument is read does checkRenderOptions test the rules that span several options, so
 * flags may come in any order.
 */
#include "vokra/Options.h"

#include "engine/ParameterIds.h"
#include "files/Text.h"

#include <limits>
#include <unistd.h>

namespace cv::vokra::cli
{
namespace
{
constexpr int kSlots = kNumSlots;
// Eighteen digits always stay below the largest int64, which has nineteen.
constexpr int kMaxSeedDigits = 18;
constexpr int kMaxCount = 99999;
constexpr int kMaxJobs = 64;
// Levels are accepted from -70 dB up to 0 dB.
constexpr double kLowestLevel = -70.0;

int indexOf (const juce::StringArray& choices, const juce::String& value, const juce::String& what)
{
    // The match ignores case, and the option keeps the index, not the text. For example, "--format
    // flac" stores 2, "--bits 32" stores 1 and "--rate 48000" stores 1.
    const int index = choices.indexOf (value, true);
    if (index < 0)
        throw UsageError { "unknown " + what + " \"" + value +
                           "\" (one of: " + choices.joinIntoString (", ") + ")" };
    return index;
}

juce::int64 seedFrom (const juce::String& text)
{
    juce::int64 value = 0;
    // The length is checked first, and the parse then limits the seed to 0 through the int64
    // maximum.
    if (text.length() > kMaxSeedDigits ||
        ! text::parseWholeNumber (text, 0, std::numeric_limits<juce::int64>::max(), value))
        throw UsageError { "--seed must be a whole number of at most " +
                           juce::String (kMaxSeedDigits) + " digits" };
    return value;
}

// A level in decibels at or below full scale: "-14", "-1.5", "0".
double levelFrom (const juce::String& text, const juce::String& what)
{
    double magnitude = 0.0;
    // The sign is taken off before the decimal is parsed. "-1.5" parses as 1.5 and returns -1.5,
    // and "0" passes. "3" fails because only zero may lack the minus sign, and "-80" fails because
    // 80 is beyond 70.
    const bool negative = text.startsWithChar ('-');
    if (! text::parseDecimal (negative ? text.substring (1) : text, magnitude) ||
        (! negative && magnitude != 0.0) || magnitude > -kLowestLevel)
        throw UsageError { what + " must be a number from " + juce::String (kLowestLevel) +
                           " to 0" };
    return -magnitude;
}

Share shareFrom (const juce::String& text, const juce::String& what)
{
    const auto index = text.upToFirstOccurrenceOf ("/", false, false);
    const auto count = text.fromFirstOccurrenceOf ("/", false, false);
    juce::int64 k = 0, n = 0;
    // N is parsed first (1 to 99999) so that it can bound K. "2/5" gives {2, 5}, while "5/2",
    // "0/3" and a text without a slash all throw.
    if (! text.containsChar ('/') || ! text::parseWholeNumber (count, 1, kMaxCount, n) ||
        ! text::parseWholeNumber (index, 1, n, k))
        throw UsageError { what + " is written K/N, with K from 1 to N" };
    return { static_cast<int> (k), static_cast<int> (n) };
}

void addSlot (RenderOptions& options, const juce::String& path)
{
    const auto file = absolutePath (path);
    // A path naming an existing file pins that file and uses its folder. Anything else is taken as
    // a folder with an empty pin, so slotFolders and pinnedFiles grow together and stay index for
    // index.
    const bool pinned = file.existsAsFile();
    options.slotFolders.add ((pinned ? file.getParentDirectory() : file).getFullPathName());
    options.pinnedFiles.add (pinned ? file.getFullPathName() : juce::String());
}

void addTypes (RenderOptions& options, const juce::String& value)
{
    // "Cymbal / Ride" holds no comma, so a comma always separates two types.
    juce::StringArray labels;
    // Tokens are trimmed and matched without case. A repeated type is dropped, so "kick, Kick"
    // adds one tag, and the first order seen is kept.
    labels.addTokens (value, ",", "");
    for (auto label : labels)
    {
        label = label.trim();
        const auto tag = tagIndex (label);
        if (! tag.has_value())
        {
            juce::StringArray known;
            for (const char* choice : tags::kTagChoiceLabels)
                known.add (choice);
            throw UsageError { "unknown sample type \"" + label +
                               "\" (one of: " + known.joinIntoString (", ") + ")" };
        }
        if (std::find (options.tags.begin(), options.tags.end(), *tag) == options.tags.end())
            options.tags.push_back (*tag);
    }
}

void setCrop (RenderOptions& options, const juce::String& value)
{
    double crop = 0.0;
    // Written as a negated range test, this also refuses a NaN, since every comparison with it is
    // false.
    if (! text::parseDecimal (value, crop) || ! (crop >= 0.05 && crop <= 1.0))
        throw UsageError { "--crop must be a number from 0.05 to 1" };
    options.crop = static_cast<float> (crop);
}

void setMatching (RenderOptions& options, const juce::String& value)
{
    const auto level = tags::matchingFromName (value);
    if (! level.has_value())
        throw UsageError { "unknown matching level \"" + value +
                           "\" (one of: words, names, sound)" };
    options.matching = *level;
}

void setRandomize (RenderOptions& options, const juce::String& value)
{
    // Repeated --randomize flags add to the list rather than replace it. Each lower-cased token
    // must be one of the five names, or the parse throws.
    options.randomize.addTokens (value.toLowerCase(), ",", "");
    for (const auto& what : options.randomize)
        indexOf ({ "knobs", "bands", "tuning", "master", "all" }, what, "thing to randomize");
}
} // namespace

juce::File absolutePath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

int integerIn (const juce::String& text, int low, int high, const juce::String& what)
{
    juce::int64 value = 0;
    if (! text::parseWholeNumber (text, low, high, value))
        throw UsageError { what + " must be a whole number from " + juce::String (low) + " to " +
                           juce::String (high) };
    return static_cast<int> (value);
}

std::optional<int> tagIndex (const juce::String& label)
{
    const auto& labels = tags::kTagChoiceLabels;
    for (size_t i = 0; i < labels.size(); ++i)
        if (label.equalsIgnoreCase (labels[i]))
            return static_cast<int> (i);
    return std::nullopt;
}

juce::String tagLabel (int tag)
{
    const auto& labels = tags::kTagChoiceLabels;
    // Out-of-range tags are clamped rather than refused: -3 gives the first label, and a tag past
    // the end gives the last.
    return labels[std::min (static_cast<size_t> (std::max (0, tag)), labels.size() - 1)];
}

bool isTerminal (FILE* stream)
{
    return ::isatty (::fileno (stream)) != 0;
}

bool applySwitch (RenderOptions& options, const juce::String& flag)
{
    // Returns false for any flag it does not know, so the caller then treats the flag as one that
    // takes a value. --loose-names and --match both set matching, and whichever comes later wins.
    if (flag == "--allow-partial")
        options.allowPartial = true;
    else if (flag == "--overwrite")
        options.overwrite = true;
    else if (flag == "--json")
        options.json = true;
    else if (flag == "--fail-fast")
        options.failFast = true;
    else if (flag == "--loose-names")
        options.matching = tags::Matching::names;
    else
        return false;
    return true;
}

void applyOption (RenderOptions& options, const juce::String& flag, const juce::String& value)
{
    if (flag == "--slot")
        addSlot (options, value);
    else if (flag == "--out")
        options.out = absolutePath (value);
    else if (flag == "--type")
        addTypes (options, value);
    else if (flag == "--count")
        options.count = integerIn (value, 1, kMaxCount, "--count");
    else if (flag == "--randomize")
        setRandomize (options, value);
    else if (flag == "--intensity")
        options.intensity = integerIn (value, 1, 100, "--intensity");
    else if (flag == "--seed")
        options.seed = seedFrom (value);
    else if (flag == "--format")
        options.format = indexOf ({ "wav", "aiff", "flac" }, value, "format");
    else if (flag == "--bits")
        options.bitDepth = indexOf ({ "24", "32" }, value, "bit depth");
    else if (flag == "--rate")
        options.rate = indexOf ({ "44100", "48000", "96000" }, value, "rate");
    else if (flag == "--crop")
        setCrop (options, value);
    else if (flag == "--match")
        setMatching (options, value);
    else if (flag == "--preset")
        options.preset = value;
    else if (flag == "--save-preset")
        options.savePreset = value;
    else if (flag == "--name")
        options.nameTemplate = value;
    else if (flag == "--peak")
        options.level.truePeak = levelFrom (value, "--peak");
    else if (flag == "--loudness")
        options.level.loudness = levelFrom (value, "--loudness");
    else if (flag == "--jobs")
        options.jobs = integerIn (value, 1, kMaxJobs, "--jobs");
    else if (flag == "--shard")
        options.shard = shareFrom (value, "--shard");
    else if (flag == "--from")
        options.from = absolutePath (value);
    else if (flag == "--worker")
        options.worker = shareFrom (value, "--worker");
    else if (flag == "--stamp")
        options.stamp = value;
    else
        throw UsageError { "unknown option " + flag };
}

void checkRenderOptions (const RenderOptions& options)
{
    // A default File means --out was never given.
    if (options.out == juce::File())
        throw UsageError { "--out is required" };
    // A --from file counts as a source as well as slots or a preset.
    if (options.slotFolders.isEmpty() && options.preset.isEmpty() && options.from == juce::File())
        throw UsageError { "give at least one --slot folder or a --preset" };
    if (options.slotFolders.size() > kSlots)
        throw UsageError { "at most four --slot folders" };
    // Both presets must have text on each side of the first slash. "drums/kick" passes, while
    // "drums/", "/kick" and "kick" all throw.
    for (const auto& preset : { options.preset, options.savePreset })
        if (preset.isNotEmpty() && (preset.upToFirstOccurrenceOf ("/", false, false).isEmpty() ||
                                    preset.fromFirstOccurrenceOf ("/", false, false).isEmpty()))
            throw UsageError { "a preset is written CATEGORY/NAME" };
    if (options.savePreset.isNotEmpty() && options.tags.size() > 1)
        throw UsageError { "--save-preset saves one sound: give one --type with it" };
}

RenderOptions parseRenderOptions (const juce::StringArray& args)
{
    RenderOptions options;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& flag = args[i];
        // Switches are checked before the value test, so a switch may come last.
        if (applySwitch (options, flag))
            continue;
        if (i + 1 >= args.size())
            throw UsageError { flag + " needs a value" };
        // The next argument is taken as the value whatever it looks like, so "--name --json" sets
        // the template to "--json".
        applyOption (options, flag, args[++i]);
    }
    checkRenderOptions (options);
    return options;
}

} // namespace cv::vokra::cli
