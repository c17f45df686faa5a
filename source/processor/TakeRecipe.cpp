/*
 * Writes a take's recipe (software, seed, type, render rate, crop, level, each slot's file, folder
 * and band, and the parameter values) as key=value lines, reads those lines back, and carries the
 * text inside exported audio files. summary condenses the recipe to one line for description
 * fields. Within recipefiles, wavMetadata hands both texts to JUCE's WAV writer, while
 * withFlacComments and withAiffAnnotation splice a comment block or ANNO chunk into bytes already
 * encoded. readRecipeText finds the text again, picking the format by the first four bytes and
 * walking that format's chunks or metadata blocks. Values go out through text::plain and come back
 * through text::unplain, and a value unplain refuses makes the whole text refused.
 */
#include "processor/TakeRecipe.h"

#include "files/SafeFiles.h"
#include "files/Text.h"
#include "library/AudioFiles.h"

#include <cstdio>
#include <cstdlib>

namespace cv::vokra
{
namespace
{
// summary cuts its line to this many characters, the length of a Broadcast Wave description field.
constexpr int kMaxBextDescription = 256;
constexpr juce::int64 kMaxRecipeFileBytes = 256LL * 1024 * 1024;
// Block type code of a Vorbis comment, held in the low seven bits of a FLAC metadata block
// header's first byte.
constexpr int kFlacVorbisComment = 4;
// The top bit of that byte marks the last metadata block before the audio frames.
constexpr unsigned char kFlacLastBlock = 0x80;
// The largest length the 24-bit size field of a block header can hold.
constexpr size_t kFlacMaxBlockBytes = (1u << 24) - 1;

// Indexed by band. bandName clamps so that any int names one of these, and bandIndex maps a name
// back, or gives -1 for anything else.
const char* const kBandNames[] = { "low", "mid", "high", "full" };

// The shortest text that reads back as the very same float.
juce::String exactText (float value)
{
    char buffer[32];
    // Nine significant digits bring any float back bit for bit: 0.13f prints as 0.129999995.
    std::snprintf (buffer, sizeof (buffer), "%.9g", static_cast<double> (value));
    return buffer;
}

juce::String escaped (const juce::String& value)
{
    return text::fromBytes (text::plain (value));
}

juce::String bandName (int band)
{
    // A band of 7 is written as "full" and one of -2 as "low".
    return kBandNames[juce::jlimit (0, 3, band)];
}

int bandIndex (const juce::String& name)
{
    for (int band = 0; band < 4; ++band)
        if (name == kBandNames[band])
            return band;
    return -1;
}

juce::String slotKey (int slot, const char* what)
{
    // Slots count from zero here but from one in the key: slot 0 with "_band=" gives
    // "slot1_band=".
    return "slot" + juce::String (slot + 1) + what;
}

void appendLittle32 (juce::MemoryOutputStream& out, size_t value)
{
    // JUCE's writeInt stores four bytes little-endian, the byte order of every Vorbis comment
    // length.
    out.writeInt (static_cast<int> (value));
}

// The comment body is the vendor string, then the field count, then each field, every one preceded
// by its length. The COMMENT field carries the full recipe text that recipeFromVorbisComment reads
// back. The body is wrapped in a four-byte block header.
juce::MemoryBlock vorbisCommentBlock (const TakeRecipe& recipe, bool last)
{
    juce::MemoryOutputStream body;
    const auto vendor = recipe.software.toStdString();
    appendLittle32 (body, vendor.size());
    body.write (vendor.data(), vendor.size());
    const std::string fields[] = { "ENCODER=" + recipe.software.toStdString(),
                                   "DESCRIPTION=" + recipe.summary().toStdString(),
                                   "COMMENT=" + recipe.toText().toStdString() };
    appendLittle32 (body, std::size (fields));
    for (const auto& field : fields)
    {
        appendLittle32 (body, field.size());
        body.write (field.data(), field.size());
    }

    juce::MemoryOutputStream block;
    const auto size = std::min (body.getDataSize(), kFlacMaxBlockBytes);
    block.writeByte (static_cast<char> ((last ? kFlacLastBlock : 0) | kFlacVorbisComment));
    // The length is written big-endian, most significant byte first: a 300-byte body gives 0x00,
    // 0x01, 0x2c.
    block.writeByte (static_cast<char> ((size >> 16) & 0xff));
    block.writeByte (static_cast<char> ((size >> 8) & 0xff));
    block.writeByte (static_cast<char> (size & 0xff));
    block.write (body.getData(), size);
    return block.getMemoryBlock();
}

juce::uint32 bigEndian32 (const juce::MemoryBlock& bytes, size_t at)
{
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (bytes.getData()) + at);
}

juce::uint32 littleEndian32 (const juce::MemoryBlock& bytes, size_t at)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + at);
}

// False when fewer than four bytes remain, so callers may probe any offset.
bool hasTag (const juce::MemoryBlock& bytes, size_t at, const char* tag)
{
    return at + 4 <= bytes.getSize() &&
           std::memcmp (static_cast<const char*> (bytes.getData()) + at, tag, 4) == 0;
}

juce::String stringAt (const juce::MemoryBlock& bytes, size_t at, size_t length)
{
    const auto* start = static_cast<const char*> (bytes.getData()) + at;
    auto end = length;
    // "abc" followed by one NUL reads as "abc".
    while (end > 0 && start[end - 1] == '\0')
        --end; // the chunk's padding
    return text::fromBytes (start, end);
}

// Walks chunks from begin to end; sizes are big-endian in AIFF and little-endian in RIFF.
template <typename Visit>
void walkChunks (const juce::MemoryBlock& bytes, size_t begin, size_t end, bool bigEndian,
                 Visit&& visit)
{
    // Each chunk is an eight-byte header (a four-character id, then a size) followed by its
    // payload. The walk stops at a size that runs past end, or when visit returns true.
    for (size_t at = begin; at + 8 <= end;)
    {
        const size_t size =
            bigEndian ? bigEndian32 (bytes, at + 4) : littleEndian32 (bytes, at + 4);
        if (size > end - at - 8)
            return;
        if (visit (at, at + 8, size))
            return;
        // Payloads of odd size are padded by one byte: a size of 5 puts the next chunk 14 bytes
        // on.
        at += 8 + size + (size & 1);
    }
}

juce::Result recipeFromRiff (const juce::MemoryBlock& bytes, juce::String& text)
{
    bool found = false;
    // Starts past the twelve-byte RIFF header and looks inside each LIST chunk whose payload opens
    // with INFO. The outer walk stops only at a LIST that held an ICMT item.
    walkChunks (bytes, 12, bytes.getSize(), false,
                [&] (size_t chunk, size_t data, size_t size)
                {
                    if (! hasTag (bytes, chunk, "LIST") || ! hasTag (bytes, data, "INFO"))
                        return false;
                    walkChunks (bytes, data + 4, data + size, false,
                                [&] (size_t item, size_t itemData, size_t itemSize)
                                {
                                    if (! hasTag (bytes, item, "ICMT"))
                                        return false;
                                    text = stringAt (bytes, itemData, itemSize);
                                    found = true;
                                    return true;
                                });
                    return found;
                });
    return found ? juce::Result::ok() : juce::Result::fail ("the file carries no recipe comment");
}

juce::Result recipeFromAiff (const juce::MemoryBlock& bytes, juce::String& text)
{
    bool found = false;
    // The first ANNO chunk wins, and withAiffAnnotation puts its own first, right after the FORM
    // header.
    walkChunks (bytes, 12, bytes.getSize(), true,
                [&] (size_t chunk, size_t data, size_t size)
                {
                    if (! hasTag (bytes, chunk, "ANNO"))
                        return false;
                    text = stringAt (bytes, data, size);
                    found = true;
                    return true;
                });
    return found ? juce::Result::ok() : juce::Result::fail ("the file carries no annotation");
}

juce::Result recipeFromVorbisComment (const juce::MemoryBlock& bytes, size_t at, size_t end,
                                      juce::String& text)
{
    if (at + 4 > end)
        return juce::Result::fail ("a damaged comment block");
    // Skips the vendor string, whose length comes first.
    at += 4 + littleEndian32 (bytes, at);
    if (at + 4 > end)
        return juce::Result::fail ("a damaged comment block");
    const auto count = littleEndian32 (bytes, at);
    at += 4;
    // Stops when fields run out or a field's length passes the block's end. The first field named
    // COMMENT, in any case, wins.
    for (juce::uint32 i = 0; i < count && at + 4 <= end; ++i)
    {
        const size_t length = littleEndian32 (bytes, at);
        at += 4;
        if (length > end - at)
            break;
        const auto field = stringAt (bytes, at, length);
        at += length;
        if (field.upToFirstOccurrenceOf ("=", false, false).equalsIgnoreCase ("COMMENT"))
        {
            text = field.fromFirstOccurrenceOf ("=", false, false);
            return juce::Result::ok();
        }
    }
    return juce::Result::fail ("the file carries no COMMENT field");
}

juce::Result recipeFromFlac (const juce::MemoryBlock& bytes, juce::String& text)
{
    // Starts after the "fLaC" marker. Each block's end is clamped to the file's size, and the walk
    // stops after the block flagged last.
    for (size_t at = 4; at + 4 <= bytes.getSize();)
    {
        const auto* header = static_cast<const unsigned char*> (bytes.getData()) + at;
        const size_t length = (static_cast<size_t> (header[1]) << 16) |
                              (static_cast<size_t> (header[2]) << 8) | header[3];
        const size_t end = std::min (bytes.getSize(), at + 4 + length);
        if ((header[0] & 0x7f) == kFlacVorbisComment)
            return recipeFromVorbisComment (bytes, at + 4, end, text);
        if ((header[0] & kFlacLastBlock) != 0)
            break;
        at = end;
    }
    return juce::Result::fail ("the file carries no Vorbis comments");
}
} // namespace

// An empty file gives a default File. An absolute path, or a slot with no folder, is used as it
// stands. Otherwise the file is looked up inside the folder, so folder "/s" with file "kick.wav"
// gives "/s/kick.wav".
juce::File TakeRecipe::sourceFile (int slot) const
{
    const auto& source = slots[static_cast<size_t> (slot)];
    if (source.file.isEmpty())
        return {};
    if (juce::File::isAbsolutePath (source.file) || source.folder.isEmpty())
        return juce::File (source.file);
    return juce::File (source.folder).getChildFile (source.file);
}

// The seed and level lines appear only when set, while every slot writes its three lines even when
// empty. Parameters keep their stored order.
juce::String TakeRecipe::toText() const
{
    juce::StringArray lines;
    lines.add ("software=" + escaped (software));
    if (seed.has_value())
        lines.add ("seed=" + juce::String (*seed));
    lines.add ("type=" + escaped (type));
    lines.add ("render_rate=" + juce::String (renderRate));
    lines.add ("crop=" + exactText (crop));
    if (level.isNotEmpty())
        lines.add ("level=" + escaped (level));
    for (int slot = 0; slot < kSlots; ++slot)
    {
        const auto& source = slots[static_cast<size_t> (slot)];
        lines.add (slotKey (slot, "=") + escaped (source.file));
        lines.add (slotKey (slot, "_folder=") + escaped (source.folder));
        lines.add (slotKey (slot, "_band=") + bandName (source.band));
    }
    for (const auto& [id, value] : parameters)
        lines.add ("param." + id + "=" + exactText (value));
    return lines.joinIntoString ("\n");
}

// Blank lines are skipped. A line without '=', an unknown key, an unreadable value, a bad slot or
// band, or a missing software line refuses the whole text. Keys that never appear keep
// TakeRecipe's defaults.
std::optional<TakeRecipe> TakeRecipe::fromText (const juce::String& text)
{
    TakeRecipe recipe;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.isEmpty())
            continue;
        if (! line.containsChar ('='))
            return std::nullopt;
        const auto key = line.upToFirstOccurrenceOf ("=", false, false);
        juce::String value;
        if (! text::unplain (line.fromFirstOccurrenceOf ("=", false, false).toStdString(), value))
            return std::nullopt;

        if (key == "software")
            recipe.software = value;
        else if (key == "seed")
            recipe.seed = value.getLargeIntValue();
        else if (key == "type")
            recipe.type = value;
        else if (key == "render_rate")
            recipe.renderRate = value.getDoubleValue();
        else if (key == "crop")
            recipe.crop = std::strtof (value.toRawUTF8(), nullptr);
        else if (key == "level")
            recipe.level = value;
        else if (key.startsWith ("param."))
            recipe.parameters.emplace_back (key.substring (6),
                                            std::strtof (value.toRawUTF8(), nullptr));
        else if (key.startsWith ("slot"))
        {
            // Only the one digit after "slot" names the slot: "slot12=" reads slot 1 with the rest
            // "2" and is refused, and "slot0=" gives -1 and is refused.
            const int slot = key.substring (4, 5).getIntValue() - 1;
            if (! juce::isPositiveAndBelow (slot, kSlots))
                return std::nullopt;
            auto& source = recipe.slots[static_cast<size_t> (slot)];
            const auto what = key.substring (5);
            if (what.isEmpty())
                source.file = value;
            else if (what == "_folder")
                source.folder = value;
            else if (what == "_band" && bandIndex (value) >= 0)
                source.band = bandIndex (value);
            else
                return std::nullopt;
        }
        else
            return std::nullopt;
    }
    if (recipe.software.isEmpty())
        return std::nullopt;
    return recipe;
}

// For example: "software: type, seed 42, from kick.wav + - + ...", with "-" standing for an empty
// slot. The cut to 256 characters comes after the line is passed through text::plain.
juce::String TakeRecipe::summary() const
{
    juce::StringArray names;
    for (const auto& source : slots)
        names.add (source.file.isEmpty() ? juce::String ("-")
                                         : audiofiles::fileNameOf (source.file));
    auto line = software + ": " + type +
                (seed.has_value() ? ", seed " + juce::String (*seed) : "") + ", from " +
                names.joinIntoString (" + ");
    return escaped (line).substring (0, kMaxBextDescription);
}

namespace recipefiles
{
juce::StringPairArray wavMetadata (const TakeRecipe& recipe)
{
    juce::StringPairArray metadata;
    // The summary fills the broadcast description, and the full text goes in the RIFF info
    // comment.
    metadata.set (juce::WavAudioFormat::bwavDescription, recipe.summary());
    metadata.set (juce::WavAudioFormat::riffInfoSoftware, recipe.software);
    metadata.set (juce::WavAudioFormat::riffInfoComment2, recipe.toText());
    return metadata;
}

// Returns the input unchanged when the marker is missing, a header runs past the end, or no block
// is kept. Every existing comment block is dropped, and the new one follows the first kept block.
// Worked: stream info, seek table and padding become stream info, comments, seek table, padding,
// with padding flagged last.
juce::MemoryBlock withFlacComments (const juce::MemoryBlock& flac, const TakeRecipe& recipe)
{
    constexpr size_t kMarker = 4;
    if (! hasTag (flac, 0, "fLaC"))
        return flac;
    // The encoder writes comments of its own; a stream holds one comment block, so ours takes
    // their place, right after the stream info, which is always the first block.
    const auto* bytes = static_cast<const unsigned char*> (flac.getData());
    std::vector<std::pair<size_t, size_t>> kept; // offset and size of each block, header included
    size_t at = kMarker;
    for (bool last = false; ! last;)
    {
        if (at + 4 > flac.getSize())
            return flac;
        last = (bytes[at] & kFlacLastBlock) != 0;
        const size_t size = 4 + ((static_cast<size_t> (bytes[at + 1]) << 16) |
                                 (static_cast<size_t> (bytes[at + 2]) << 8) | bytes[at + 3]);
        if (at + size > flac.getSize())
            return flac;
        if ((bytes[at] & 0x7f) != kFlacVorbisComment)
            kept.emplace_back (at, size);
        at += size;
    }
    if (kept.empty())
        return flac;

    juce::MemoryBlock out (flac.getData(), kMarker);
    for (size_t i = 0; i < kept.size(); ++i)
    {
        const auto [offset, size] = kept[i];
        const auto start = out.getSize();
        out.append (bytes + offset, size);
        auto* header = static_cast<unsigned char*> (out.getData()) + start;
        *header = static_cast<unsigned char> (*header & ~kFlacLastBlock);
        if (i == 0)
        {
            // The new block is flagged last only when stream info is the only block kept.
            const auto comments = vorbisCommentBlock (recipe, kept.size() == 1);
            out.append (comments.getData(), comments.getSize());
        }
        else if (i + 1 == kept.size())
            *header = static_cast<unsigned char> (*header | kFlacLastBlock);
    }
    // Everything from the end of the metadata on (the audio frames) is copied unchanged.
    out.append (bytes + at, flac.getSize() - at);
    return out;
}

juce::MemoryBlock withAiffAnnotation (const juce::MemoryBlock& aiff, const TakeRecipe& recipe)
{
    constexpr size_t kFormHeader = 12;
    // hasTag already fails on fewer than four bytes; the size check makes sure the whole
    // twelve-byte header is there.
    if (! hasTag (aiff, 0, "FORM") || aiff.getSize() < kFormHeader)
        return aiff;
    const auto text = recipe.toText().toStdString();
    juce::MemoryOutputStream chunk;
    chunk.write ("ANNO", 4);
    chunk.writeIntBigEndian (static_cast<int> (text.size()));
    chunk.write (text.data(), text.size());
    // The chunk's size field gives the unpadded length. Worked: 11 bytes of text make a 20-byte
    // chunk, and the FORM size grows by 20.
    if ((text.size() & 1) != 0)
        chunk.writeByte (0);

    juce::MemoryBlock out (aiff.getData(), kFormHeader);
    out.append (chunk.getData(), chunk.getDataSize());
    out.append (static_cast<const char*> (aiff.getData()) + kFormHeader,
                aiff.getSize() - kFormHeader);
    // The FORM size counts everything after its own eight-byte header, and is rewritten
    // big-endian.
    const auto formSize = static_cast<juce::uint32> (out.getSize() - 8);
    auto* size = static_cast<unsigned char*> (out.getData()) + 4;
    for (int i = 0; i < 4; ++i)
        size[i] = static_cast<unsigned char> ((formSize >> (24 - 8 * i)) & 0xff);
    return out;
}

// A failed read returns that failure as it is. Otherwise the first four bytes choose the reader.
juce::Result readRecipeText (const juce::File& file, juce::String& text)
{
    juce::MemoryBlock bytes;
    if (const auto read = safefiles::readRegularFile (file, kMaxRecipeFileBytes, bytes);
        read.failed())
        return read;
    if (hasTag (bytes, 0, "fLaC"))
        return recipeFromFlac (bytes, text);
    if (hasTag (bytes, 0, "FORM"))
        return recipeFromAiff (bytes, text);
    if (hasTag (bytes, 0, "RIFF"))
        return recipeFromRiff (bytes, text);
    return juce::Result::fail ("not a WAV, AIFF or FLAC file");
}
} // namespace recipefiles

} // namespace cv::vokra
