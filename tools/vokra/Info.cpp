/*
 * Reads the recipe text stored in each file named on the command line, parses it into a TakeRecipe
 * and prints it either as indented plain text or as one JSON object per file. Arguments are
 * checked before any file is read. A file whose recipe cannot be read or parsed is reported on
 * standard error and the rest are still printed, so one bad file sets exit status 1 without
 * stopping the run.
 */
#include "files/Text.h"
#include "processor/TakeRecipe.h"
#include "vokra/Commands.h"
#include "vokra/Options.h"

#include <cstdio>
#include <iostream>

// "vokra info FILE...": the recipe a take carries, as the tool wrote it into the file.
namespace cv::vokra::cli
{
namespace
{
// Nine significant digits are enough for any float to read back as the same value, so the JSON
// keeps each parameter exact where the plain listing rounds it.
std::string exactText (float value)
{
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%.9g", static_cast<double> (value));
    return buffer;
}

void printPlain (const juce::File& file, const TakeRecipe& recipe)
{
    std::cout << text::plain (file.getFullPathName()) << "\n";
    std::cout << "  made by   " << text::plain (recipe.software) << "\n";
    if (recipe.seed.has_value())
        std::cout << "  seed      " << *recipe.seed << "\n";
    std::cout << "  type      " << text::plain (recipe.type) << "\n";
    if (recipe.level.isNotEmpty())
        std::cout << "  level     " << text::plain (recipe.level) << "\n";
    for (int slot = 0; slot < TakeRecipe::kSlots; ++slot)
    {
        const auto& source = recipe.slots[static_cast<size_t> (slot)];
        // A slot with no file shows "(empty)", and its folder is added only when it is known.
        std::cout << "  slot " << slot + 1 << "    "
                  << (source.file.isEmpty() ? std::string ("(empty)") : text::plain (source.file));
        if (source.folder.isNotEmpty())
            std::cout << "  (in " << text::plain (source.folder) << ")";
        std::cout << "\n";
    }
    std::cout << "  parameters\n";
    // Rounded to six decimals for reading; printJson writes the same values through exactText
    // instead.
    for (const auto& [id, value] : recipe.parameters)
        std::cout << "    " << id << " = " << juce::String (value, 6) << "\n";
}

void printJson (const juce::File& file, const TakeRecipe& recipe)
{
    std::string slots, parameters;
    // Each slot becomes an object joined by ", ", and the separator is skipped for the first one.
    // An empty file becomes JSON null, but the folder is always a string, even when it is empty.
    for (const auto& source : recipe.slots)
        slots += std::string (slots.empty() ? "" : ", ") + "{\"file\": " +
                 (source.file.isEmpty() ? std::string ("null") : text::json (source.file)) +
                 ", \"folder\": " + text::json (source.folder) + "}";
    for (const auto& [id, value] : recipe.parameters)
        parameters += std::string (parameters.empty() ? "" : ", ") + text::json (id) + ": " +
                      exactText (value);
    // Unlike the plain listing, "level" is written even when empty, and an absent seed becomes
    // null. std::endl flushes each object as soon as its file is done.
    std::cout << "{\"file\": " << text::json (file.getFullPathName())
              << ", \"software\": " << text::json (recipe.software) << ", \"seed\": "
              << (recipe.seed.has_value() ? std::to_string (*recipe.seed) : std::string ("null"))
              << ", \"type\": " << text::json (recipe.type)
              << ", \"level\": " << text::json (recipe.level) << ", \"slots\": [" << slots
              << "], \"parameters\": {" << parameters << "}}" << std::endl;
}
} // namespace

int runInfo (const juce::StringArray& args)
{
    bool json = false;
    juce::Array<juce::File> files;
    for (const auto& arg : args)
    {
        // "--json" may stand anywhere among the files. Any other argument starting with "--" is
        // refused, and everything else is a path resolved against the working directory.
        if (arg == "--json")
            json = true;
        else if (arg.startsWith ("--"))
            throw UsageError { "unknown option " + arg };
        else
            files.add (absolutePath (arg));
    }
    if (files.isEmpty())
        throw UsageError { "give at least one file" };

    int status = 0;
    for (const auto& file : files)
    {
        juce::String textRead;
        const auto read = recipefiles::readRecipeText (file, textRead);
        // No recipe means either the read failed or the text did not parse. The message below
        // tells these apart by the read result.
        const auto recipe = read.wasOk() ? TakeRecipe::fromText (textRead) : std::nullopt;
        if (! recipe.has_value())
        {
            std::cerr << "vokra: " << text::plain (file.getFullPathName()) << ": "
                      << text::plain (read.failed() ? read.getErrorMessage()
                                                    : "the recipe cannot be read")
                      << "\n";
            // The failure is remembered, but the loop goes on with the next file.
            status = 1;
            continue;
        }
        if (json)
            printJson (file, *recipe);
        else
            printPlain (file, *recipe);
    }
    return status;
}

} // namespace cv::vokra::cli
