/*
 * Loads and saves the user's choices as attributes of one XML element, and keeps the export
 * choices behind a lock so another thread can copy them whole. load() reads through parseXmlFile
 * and keeps its reason for refusing a file; while that reason is set, save() writes nothing, and
 * only the next load() clears it. A missing or unusable value keeps the field's current value.
 * Copies move the export choices through the locked getter and setter; the lock itself is never
 * copied.
 */
#include "files/VokraSettings.h"

#include "files/XmlFiles.h"

#include <cmath>

namespace cv::vokra
{
namespace
{
// Saved colours are numbers of 32 bits, signed or not. Anything else (NaN, infinity, numbers out
// of that range) keeps the current colour: casting it would be undefined.
uint32_t accentFrom (double value, uint32_t current)
{
    // The accepted range is from -2^31 up to, but not including, 2^32. It covers both signed and
    // unsigned saved forms.
    constexpr double kLowest = -2147483648.0, kAbove = 4294967296.0;
    if (! (std::isfinite (value) && value >= kLowest && value < kAbove))
        return current;
    // Going through int64 lets negatives wrap: -1.0 becomes 0xffffffff, the same colour as a saved
    // 4294967295. Any fraction is truncated, so 1.7 becomes 1.
    return static_cast<uint32_t> (static_cast<int64_t> (value));
}
} // namespace

// Delegates to operator= so that exportLock is default-constructed rather than copied.
VokraSettings::VokraSettings (const VokraSettings& other)
{
    *this = other;
}

VokraSettings& VokraSettings::operator= (const VokraSettings& other)
{
    if (this != &other)
    {
        accent = other.accent;
        zoom = other.zoom;
        matching = other.matching;
        refusedBecause = other.refusedBecause;
        // Reads other's choice under other's lock and writes it under this lock. The two locks are
        // never held at once, and a thread copying either object sees a whole choice.
        setExportChoice (other.exportChoice());
    }
    return *this;
}

VokraSettings::ExportChoice VokraSettings::exportChoice() const
{
    // Copying all four fields under one lock means a reader never mixes the folder of one choice
    // with the format of another.
    const juce::ScopedLock lock (exportLock);
    return { exportFolder, format, bitDepth, rate };
}

void VokraSettings::setExportChoice (const ExportChoice& choice)
{
    const juce::ScopedLock lock (exportLock);
    exportFolder = choice.folder;
    format = choice.format;
    bitDepth = choice.bitDepth;
    rate = choice.rate;
}

void VokraSettings::setExportFolder (const juce::String& folder)
{
    const juce::ScopedLock lock (exportLock);
    exportFolder = folder;
}

void VokraSettings::setFormat (int index)
{
    const juce::ScopedLock lock (exportLock);
    format = index;
}

void VokraSettings::setBitDepth (int index)
{
    const juce::ScopedLock lock (exportLock);
    bitDepth = index;
}

void VokraSettings::setRate (int index)
{
    const juce::ScopedLock lock (exportLock);
    rate = index;
}

juce::File VokraSettings::locateSettingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Corvane")
        .getChildFile ("Vokra")
        .getChildFile ("settings.xml");
}

juce::File VokraSettings::settingsFile() const
{
    const auto file = locateSettingsFile();
    // Creating the folder here lets writeTo create the file. locateSettingsFile() creates nothing,
    // which is why load() uses it instead.
    file.getParentDirectory().createDirectory();
    return file;
}

void VokraSettings::save() const
{
    if (! persistent || refusedBecause.isNotEmpty())
        return;
    juce::XmlElement xml ("VokraSettings");
    // Written as a double on purpose: that is the form every saved file already has.
    xml.setAttribute ("accent", static_cast<double> (accent));
    xml.setAttribute ("exportFolder", exportFolder);
    xml.setAttribute ("format", format);
    xml.setAttribute ("bitDepth", bitDepth);
    xml.setAttribute ("rate", rate);
    xml.setAttribute ("zoom", static_cast<double> (zoom));
    xml.setAttribute ("matching", tags::kMatchingNames[static_cast<size_t> (matching)]);
    xml.writeTo (settingsFile());
}

void VokraSettings::load()
{
    const auto file = locateSettingsFile();
    // Cleared first, so a file that has been removed or repaired since the last load lets save()
    // write again.
    refusedBecause.clear();
    // The path is empty when no application-data folder is known. With no file, the defaults
    // stand, nothing is refused, and save() may create the file.
    if (file.getFullPathName().isEmpty() || ! file.exists())
        return;

    const auto xml = parseXmlFile (file, &refusedBecause);
    if (xml == nullptr)
    {
        // Guarantees a non-empty reason for any failed parse, so save() stays blocked even if no
        // reason came back.
        if (refusedBecause.isEmpty())
            refusedBecause = "cannot be read";
        return;
    }

    if (xml->hasAttribute ("accent"))
        accent = accentFrom (xml->getDoubleAttribute ("accent", accent), accent);
    // A recognised name wins. A file with no "matching" attribute but looseNames true maps to
    // names. Anything else keeps the current level.
    if (const auto level = tags::matchingFromName (xml->getStringAttribute ("matching")))
        matching = *level;
    else if (! xml->hasAttribute ("matching") && xml->getBoolAttribute ("looseNames"))
        matching = tags::Matching::names;
    // Starts from the current choice, so an absent attribute keeps its value. The folder is
    // checked explicitly because getStringAttribute gives an empty string when the attribute is
    // missing.
    auto choice = exportChoice();
    if (xml->hasAttribute ("exportFolder"))
        choice.folder = xml->getStringAttribute ("exportFolder");
    choice.format = xml->getIntAttribute ("format", choice.format);
    choice.bitDepth = xml->getIntAttribute ("bitDepth", choice.bitDepth);
    choice.rate = xml->getIntAttribute ("rate", choice.rate);
    // Stored in one locked step, so another thread never sees only part of the loaded choice.
    setExportChoice (choice);

    // NaN and infinity are skipped. Finite values are clamped: 5.0 becomes 2.0 and 0.1 becomes
    // 0.5.
    if (const auto storedZoom = xml->getDoubleAttribute ("zoom", zoom); std::isfinite (storedZoom))
        zoom = juce::jlimit (kMinZoom, kMaxZoom, static_cast<float> (storedZoom));
}

const juce::StringArray& VokraSettings::formatNames()
{
    // Saved settings store indices into these lists, so reordering an entry would change what
    // existing files mean.
    static const juce::StringArray names { "WAV", "AIFF", "FLAC" };
    return names;
}

const juce::StringArray& VokraSettings::bitDepthNames()
{
    static const juce::StringArray names { "24-BIT", "32-BIT FLOAT" };
    return names;
}

const juce::StringArray& VokraSettings::rateNames()
{
    static const juce::StringArray names { "44.1 KHZ", "48 KHZ", "96 KHZ" };
    return names;
}

juce::String VokraSettings::exportSummary() const
{
    // Only WAV holds 32-bit float; AIFF and FLAC are written at 24 bits whatever was chosen, and
    // the line says what is written.
    constexpr int kWav = 0, kFloat = 1, kTwentyFour = 0;
    // For example, format 1 (AIFF) with bitDepth 1 (float) gives written 0, so with rate 1 the
    // line reads AIFF, 24-BIT, 48 KHZ.
    const int written = bitDepth == kFloat && format != kWav ? kTwentyFour : bitDepth;
    const juce::String separator = juce::String::fromUTF8 (" \xc2\xb7 ");
    return formatNames()[format] + separator + bitDepthNames()[written] + separator +
           rateNames()[rate];
}

} // namespace cv::vokra
