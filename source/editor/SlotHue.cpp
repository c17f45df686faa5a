/*
 * Looks up one of four fixed colour rows per slot: indices 0 to 2 pick their own row and every
 * other index falls to row 3, so no index reads outside the table.
 */
#include "editor/SlotHue.h"

#include <array>

namespace cv::vokra
{
namespace
{
struct HueRow
{
    juce::uint32 base, light, dark, deep;
};

constexpr std::array<HueRow, 4> kSlotHues { {
    { 0xfff49a9a, 0xfffde3e3, 0xffa8404c, 0xff5a1f28 }, // red
    { 0xff9bb88a, 0xffe5edd9, 0xff4f7140, 0xff2c4521 }, // green
    { 0xffe6c769, 0xfffaecbf, 0xff9c7611, 0xff5a4308 }, // ochre
    { 0xffb8a4dc, 0xffebe2f6, 0xff6a4faa, 0xff3e2b6f }, // violet
} };
} // namespace

SlotHue slotHue (int slot)
{
    const auto& row =
        kSlotHues[juce::isPositiveAndBelow (slot, 3) ? static_cast<size_t> (slot) : 3];
    return { juce::Colour (row.base), juce::Colour (row.light), juce::Colour (row.dark),
             juce::Colour (row.deep) };
}

} // namespace cv::vokra
