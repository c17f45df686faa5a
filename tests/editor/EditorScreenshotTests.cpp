#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace vokra_test
{
namespace
{

// Writes the whole editor at its opening size and at the design size, for a person to look at.
TEST (EditorScreenshot, FullEditorAtOpeningAndDesignSizes)
{
    OpenEditor open;
    for (const auto size : { juce::Point<int> (1092, 808), juce::Point<int> (1400, 1036) })
    {
        open.editor->setSize (size.x, size.y);
        const auto file = saveScreenshot (*open.editor, "editor-" + juce::String (size.x) + "x" +
                                                            juce::String (size.y));
        ASSERT_TRUE (file.existsAsFile());

        const auto image = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (image.getWidth(), size.x);
        EXPECT_EQ (image.getHeight(), size.y);
    }
}

} // namespace
} // namespace vokra_test
