#pragma once

#include "engine/ParameterIds.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <optional>
#include <vector>

namespace cv::vokra
{

// What a take was made from, so that the file itself says where it came from: the program that
// made it, the seed where there is one, the sample type, each slot's source file and every
// parameter value. Every export carries it in the metadata its format's readers show; the
// command-line tool prints it back and renders the take again from it. Plain data, any thread.
struct TakeRecipe
{
    static constexpr int kSlots = kNumSlots;

    struct Source
    {
        juce::String folder; // the slot's folder, absolute; empty when the slot had none
        juce::String file;   // relative to the folder, or absolute when it lies outside it
        int band = 0;
    };

    juce::String software;
    std::optional<juce::int64> seed;
    juce::String type;
    double renderRate = 48000.0;
    float crop = 0.13f;
    juce::String level; // "peak -1", "loudness -14", both joined by ", ", or empty
    std::array<Source, kSlots> slots;
    std::vector<std::pair<juce::String, float>> parameters; // plain values, declared order

    // The source file of a slot as a path, or File() when the slot was empty.
    juce::File sourceFile (int slot) const;

    // One "key=value" per line; values escaped so that every line is one line of UTF-8.
    juce::String toText() const;
    // The recipe of the text, or nothing when a line is no "key=value" of a recipe.
    static std::optional<TakeRecipe> fromText (const juce::String& text);
    // One line for places that hold little (a bext description keeps 256 bytes).
    juce::String summary() const;
};

namespace recipefiles
{
// The metadata the framework's WAV writer turns into a LIST/INFO chunk (software, comment) and
// a bext description.
juce::StringPairArray wavMetadata (const TakeRecipe& recipe);
// The encoded file with the recipe added: Vorbis comments in a FLAC stream, an annotation chunk
// in an AIFF file. The bytes unchanged when they are not of that format.
juce::MemoryBlock withFlacComments (const juce::MemoryBlock& flac, const TakeRecipe& recipe);
juce::MemoryBlock withAiffAnnotation (const juce::MemoryBlock& aiff, const TakeRecipe& recipe);

// The recipe text a WAV, AIFF or FLAC file carries, or why there is none.
juce::Result readRecipeText (const juce::File& file, juce::String& text);
} // namespace recipefiles

} // namespace cv::vokra
