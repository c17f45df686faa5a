// vokra_sound_features: the sound features of every audio file below the folders given, one tab-
// separated line per file with the type its name gives at the names level ("-" for none), for
// scripts/train-sound-model.py to learn from.
#include "library/AudioFiles.h"
#include "library/SampleFacts.h"
#include "library/SoundFeatures.h"
#include "library/TagClassifier.h"

#include <iostream>

namespace
{
namespace tags = cv::vokra::tags;

// Gives "-" when the name looks like something other than a single hit. Otherwise it gives the
// label of the first category in kDrumCats order whose name matches at the names level, or "-" if
// none does.
juce::String nameType (const juce::String& name)
{
    if (tags::looksLikeNonSingleHit (name, tags::Matching::names))
        return "-";
    for (const auto tag : tags::kDrumCats)
        if (tags::fileMatchesTag (name, tag, {}, tags::Matching::names))
            return tags::kTagChoiceLabels[static_cast<size_t> (tag)];
    return "-";
}

// Files that do not open, have no audible span or give no features are skipped silently, so every
// printed row is complete: path, name type, then the features in kFeatureNames order.
void dump (const juce::File& file, juce::AudioFormatManager& formats)
{
    auto opened = cv::vokra::audiofiles::openFile (formats, file);
    if (! opened.usable())
        return;
    const auto audible =
        cv::vokra::sound::audibleSeconds (*opened.reader, cv::vokra::kAudibleFloorDb);
    if (! audible.has_value())
        return;
    const auto features = cv::vokra::sound::measure (*opened.reader, *audible);
    if (! features.has_value())
        return;
    std::cout << file.getFullPathName() << "\t"
              << nameType (cv::vokra::audiofiles::fileNameOf (file));
    for (const auto value : *features)
        std::cout << "\t" << value;
    std::cout << "\n";
}
} // namespace

// The header comes first. Each argument is resolved against the working directory. A file argument
// is taken whatever its extension, while a folder is searched recursively for audio extensions.
// Each argument's files are sorted so its output order is stable. The exit status is always 0.
int main (int argc, char** argv)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::cout << "path\tname_type";
    for (const auto* name : cv::vokra::sound::kFeatureNames)
        std::cout << "\t" << name;
    std::cout << "\n";
    for (int i = 1; i < argc; ++i)
    {
        const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        juce::Array<juce::File> files;
        if (root.existsAsFile())
            files.add (root);
        else
            for (const auto& entry :
                 juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
                if (cv::vokra::audiofiles::hasAudioExtension (entry.getFile().getFullPathName()))
                    files.add (entry.getFile());
        files.sort();
        for (const auto& file : files)
            dump (file, formats);
    }
    return 0;
}
