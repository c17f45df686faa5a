#pragma once

#include <juce_core/juce_core.h>

// The names takes are published under: today's TYPE_STAMP and TYPE_STAMP_RRnnn, or a template
// of fields. Main thread only.
namespace cv::vokra::cli
{

// What a take's name may say.
struct NameFields
{
    juce::String type; // the sample type's word, "KICK"
    int number = 1;    // the take's number in its batch
    int count = 1;     // how many takes the batch has
    juce::int64 seed = 0;
    juce::String stamp; // "yymmdd_HHMMSS"
    juce::String preset;
};

// The template's fields ({type} {n} {seed} {date} {time} {preset}) filled in and made one safe
// file name on every common file system: no separators, no characters Windows refuses, no
// control characters, no reserved device names, no leading or trailing dots and spaces, at most
// 200 bytes. An unknown field is left as it is written.
juce::String nameFromTemplate (const juce::String& nameTemplate, const NameFields& fields);

// Picks names that take no existing file. Takes are published in their order, so each name is
// the first free one from where the last one was found.
class TakeNamer
{
public:
    TakeNamer (const juce::File& folder, const juce::String& nameTemplate,
               const juce::String& extension);

    // The name to try for a take; after a name was found taken, the next one.
    juce::File candidate (const NameFields& fields);
    // The candidate was taken by someone else: the next call gives the one after it.
    void skip() noexcept { ++attempt; }
    // The take is published: the next take starts afresh.
    void published() noexcept { attempt = 0; }

private:
    juce::File folder;
    juce::String nameTemplate, extension;
    int attempt = 0;
    int nextNumber = 1; // the default batch names: the first _RRnnn that may be free
};

} // namespace cv::vokra::cli
