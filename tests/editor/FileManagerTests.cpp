#include "editor/DialogTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/FileManager.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vokra_test
{
namespace
{

// Whatever a folder is called, the opener gets its path as one argument and nothing else: no
// shell ever reads it.
TEST (FileManager, TheFoldersPathIsOneArgumentWhateverItsName)
{
    TempFolder temp;
    for (const auto* name :
         { "plain", "with spaces", "a; touch pwned", "$(touch pwned)", "`touch pwned`",
           "quote'n\"quote", "back\\slash", "-dash", "\xd0\x9a\xd0\xb8\xd0\xba" })
    {
        const auto folder = temp.file (juce::String::fromUTF8 (name));
        ASSERT_TRUE (folder.createDirectory()) << name;
        const auto file = folder.getChildFile ("kick.wav");
        ASSERT_TRUE (file.create());
        for (const auto& shown : { file, folder })
        {
            const auto command = cv::vokra::fileManagerCommand (shown);
            ASSERT_EQ (command.size(), 2) << name;
            EXPECT_EQ (command[0], "xdg-open");
            EXPECT_EQ (command[1], folder.getFullPathName()) << name;
        }
    }
}

// Without any opener to start, a message box says so and where the file is.
TEST (FileManager, WithoutAFileManagerAMessageSaysWhereTheFileIs)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    TempFolder temp;
    const auto file = temp.file ("kicks/kick.wav");
    ASSERT_TRUE (file.create());
    const juce::String path (std::getenv ("PATH"));
    setenv ("PATH", temp.path().getFullPathName().toRawUTF8(), 1);
    cv::vokra::showInFileManager (file);
    setenv ("PATH", path.toRawUTF8(), 1);
    ASSERT_TRUE (runMessagesUntil ([] { return frontAlert() != nullptr; }, 5000));
    EXPECT_TRUE (alertMessage (*frontAlert()).contains (file.getFullPathName()));
    closeAlerts();
}

} // namespace
} // namespace vokra_test
