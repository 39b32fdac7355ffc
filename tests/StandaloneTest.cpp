// The Standalone application as a user starts it: its window appears on the
// display with the plug-in's title, and it keeps running.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
// The names of the windows on the display, from xwininfo.
juce::String windowTree()
{
    juce::ChildProcess xwininfo;
    if (!xwininfo.start (juce::StringArray ({ "xwininfo", "-root", "-tree" })))
        return {};
    return xwininfo.readAllProcessOutput();
}
} // namespace

TEST (Standalone, OpensItsWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";
    const juce::File binary (SOLVAR_STANDALONE_BINARY);
    ASSERT_TRUE (binary.existsAsFile()) << binary.getFullPathName();

    juce::ChildProcess app;
    ASSERT_TRUE (app.start (juce::StringArray ({ binary.getFullPathName() }), 0));
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i)
    {
        juce::Thread::sleep (100);
        shown = windowTree().contains ("\"SOLVAR grain stretch\"");
        ASSERT_TRUE (app.isRunning()) << "the application ended early";
    }
    EXPECT_TRUE (shown) << windowTree();
    juce::Thread::sleep (500);
    EXPECT_TRUE (app.isRunning());
    app.kill();
}
