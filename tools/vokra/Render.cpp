/*
 * Carries out the render command. A normal run goes through runTakes. With --from, a single take
 * is rebuilt from the recipe stored in an existing file: renderFrom copies that file's format, bit
 * depth, rate, level and crop into its own copy of the options, prepares a Session from the
 * recipe, and writes under a fresh name in --out. A worker process started by a parallel run also
 * comes through runRender and returns without printing a summary.
 */
#include "files/Text.h"
#include "processor/TakeRecipe.h"
#include "vokra/Commands.h"
#include "vokra/Names.h"
#include "vokra/Run.h"
#include "vokra/Session.h"

#include <iostream>
#include <sstream>

namespace cv::vokra::cli
{
namespace
{
// The file's own format, bit depth and rate, as the export choices name them.
juce::String choicesOf (const juce::File& file, RenderOptions& options)
{
    // Returns a problem text, empty on success, and writes the choices into options only when the
    // file opens as audio.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The unique_ptr releases the reader on every return; nullptr means none of the basic formats
    // can read the file.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return "cannot read " + file.getFullPathName() + " as audio";
    const auto extension = file.getFileExtension().toLowerCase();
    // Example: a 48000 Hz float .flac gives format 2, bitDepth 1 and rate 1. Extensions other than
    // FLAC and AIFF map to format 0, and any rate other than 44100 and 96000 maps to choice 1.
    options.format = extension == ".flac" ? 2 : extension == ".aiff" || extension == ".aif" ? 1 : 0;
    options.bitDepth = reader->usesFloatingPointData ? 1 : 0;
    const int rate = juce::roundToInt (reader->sampleRate);
    options.rate = rate == 44100 ? 0 : rate == 96000 ? 2 : 1;
    return {};
}

LevelTarget levelOf (const juce::String& described)
{
    LevelTarget level;
    // Reads text such as peak -1, loudness -14 into truePeak -1.0 and loudness -14.0. A part that
    // is not exactly one known word and a number is ignored, so that target keeps LevelTarget's
    // default.
    for (const auto& part : juce::StringArray::fromTokens (described, ",", ""))
    {
        const auto words = juce::StringArray::fromTokens (part.trim(), " ", "");
        if (words.size() == 2 && words[0] == "peak")
            level.truePeak = words[1].getDoubleValue();
        else if (words.size() == 2 && words[0] == "loudness")
            level.loudness = words[1].getDoubleValue();
    }
    return level;
}

// Renders a take again from the recipe inside it, into --out under a fresh name.
int renderFrom (RenderOptions options)
{
    juce::String text;
    if (const auto read = recipefiles::readRecipeText (options.from, text); read.failed())
    {
        std::cerr << "vokra: " << cv::vokra::text::plain (options.from.getFullPathName()) << ": "
                  << cv::vokra::text::plain (read.getErrorMessage()) << "\n";
        return 1;
    }
    // options is this function's own copy, so the choices set below affect only this render.
    const auto recipe = TakeRecipe::fromText (text);
    // Problems are checked in order: an unreadable recipe, then audio that cannot be opened, then
    // an output folder that cannot be made. Only the first one found is printed.
    juce::String problem =
        recipe.has_value() ? choicesOf (options.from, options) : "the file's recipe cannot be read";
    if (problem.isEmpty() && ! options.out.isDirectory() && ! options.out.createDirectory())
        problem = "cannot create the output folder " + options.out.getFullPathName();
    if (problem.isNotEmpty())
    {
        std::cerr << "vokra: " << cv::vokra::text::plain (problem) << "\n";
        return 1;
    }
    // Level and crop come from the recipe and replace any given on the command line; randomize is
    // emptied.
    options.level = levelOf (recipe->level);
    options.crop = recipe->crop;
    options.randomize.clear();

    // With --json, the readable text goes to stderr so that stdout holds only the JSON line.
    auto& say = options.json ? std::cerr : std::cout;
    const FolderScans noScans;
    Session session (options, {}, noScans, { say, std::cerr });
    if (problem = session.prepareFrom (*recipe); problem.isNotEmpty())
    {
        std::cerr << "vokra: " << cv::vokra::text::plain (problem) << "\n";
        return 1;
    }
    TakeNamer namer (options.out, options.nameTemplate, extensionForFormat (options.format));
    // Named as take 1 of 1, with the recipe's seed (0 when it has none) and the current time as
    // stamp.
    NameFields fields { session.typeWord(),
                        1,
                        1,
                        recipe->seed.value_or (0),
                        exportTimeStamp (juce::Time::getCurrentTime()),
                        {} };
    const auto file = namer.candidate (fields);
    // The candidate name is passed as both the staging and the final file, so the take is written
    // under its name directly.
    const auto report = session.renderTake (1, fields.seed, file, file);
    say << report.say;
    std::cerr << report.err;
    if (! report.written)
        return 1;
    say << "  wrote " << cv::vokra::text::plain (file.getFullPathName()) << "\n";
    if (options.json)
        std::cout << "{\"file\": " << cv::vokra::text::json (file.getFullPathName())
                  << report.jsonTail << std::endl;
    return 0;
}
} // namespace

int runRender (const juce::StringArray& args)
{
    const auto options = parseRenderOptions (args);
    // A default File means --from was not given.
    if (options.from != juce::File())
        return renderFrom (options);
    // Checked once before runTakes; a problem returns 1 with nothing rendered.
    if (const auto problem = checkPresetTarget (options); problem.isNotEmpty())
    {
        std::cerr << "vokra: " << cv::vokra::text::plain (problem) << "\n";
        return 1;
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    Totals totals;
    runTakes (options, args, totals);
    // A worker process ends here with status 0; its takes reach the parent as frames, and the
    // parent prints the summary.
    if (options.worker.has_value())
        return 0;
    printSummary (totals, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0,
                  options.json);
    // Exit status 1 if any take failed.
    return totals.failed > 0 ? 1 : 0;
}

} // namespace cv::vokra::cli
