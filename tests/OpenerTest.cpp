/*
 * Checks which addresses and folders reach the desktop's opener, and in what form. The first two
 * tests hand vosk::openAddress and vosk::openFolder a launcher that only records its command, so
 * nothing is started and a refusal shows as an empty record. The last test goes past those checks
 * to vosk::launchDetached and starts a real process, a script named xdg-open placed first on the
 * PATH. That test changes the process's environment and puts it back, and the temporary folders
 * are deleted at the end of the tests that make them.
 */
#include "vosk/Opener.h"

#include <gtest/gtest.h>

TEST (Opener, ChecksEveryAddressBeforeItReachesTheOpener)
{
    juce::StringArray launched;
    const vosk::Launcher record = [&launched] (const juce::StringArray& command)
    {
        // Returning true makes a false result from openAddress mean a refusal, not a failed
        // launch.
        launched = command;
        return true;
    };

    for (const char* good : { "https://vosk.example.com/solvar/download/",
                              "mailto:support@vosk.example.com?subject=SOLVAR%20grain%20stretch%20bug" })
    {
        // Cleared for each address, so that a command recorded for the previous one cannot satisfy
        // the check.
        launched.clear();
        EXPECT_TRUE (vosk::openAddress (good, record)) << good;
        EXPECT_EQ (launched, juce::StringArray ({ "xdg-open", good }));
    }

    // Shell characters, quotes, a space, a non-ASCII letter, schemes other than https and mailto,
    // and the two accepted schemes with nothing after them.
    for (const char* bad : { "https://vosk.example.com/$(touch${IFS}marker)", "https://x/`id`", "https://x/\"",
                             "https://x/'", "https://x/\\", "https://x/ y", "http://vosk.example.com/",
                             "file:///etc/passwd", "javascript:alert(1)", "https://", "mailto:", "https://x/\xc3\xa9" })
    {
        launched.clear();
        EXPECT_FALSE (vosk::openAddress (juce::CharPointer_UTF8 (bad), record)) << bad;
        EXPECT_TRUE (launched.isEmpty()) << bad;
    }
}

TEST (Opener, OpensOnlyFoldersThatExistAsPlainFileAddresses)
{
    // This only picks an unused name; the directory itself is made on the next line.
    const auto root = juce::File::createTempFile ("folders");
    ASSERT_TRUE (root.createDirectory());
    const auto plainFile = root.getChildFile ("a file");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));
    const auto base = "file://" + root.getFullPathName();
    const struct
    {
        juce::File folder;
        juce::String address; // empty: refused
    } cases[] = {
        { root.getChildFile ("SOLVAR grain stretch"), base + "/SOLVAR%20grain%20stretch" },
        { root.getChildFile ("-x $(id) `id` \\"), base + "/-x%20%24%28id%29%20%60id%60%20%5C" },
        { root.getChildFile (juce::CharPointer_UTF8 ("caf\xc3\xa9")), base + "/caf%C3%A9" },
        { root.getChildFile ("quote'\"mark"), base + "/quote%27%22mark" },
        { root.getChildFile ("missing"), {} },
        { plainFile, {} },
    };
    for (const auto& c : cases)
    {
        // Only folders that should open are created, so "missing" stays missing and the plain file
        // stays a file.
        if (c.address.isNotEmpty())
        {
            ASSERT_TRUE (c.folder.createDirectory()) << c.folder.getFullPathName();
        }
        // Encoding works on UTF-8 bytes: the one letter é becomes two escapes, %C3%A9.
        EXPECT_EQ (vosk::folderAddress (c.folder), c.address) << c.folder.getFullPathName();
        juce::StringArray launched;
        const bool opened = vosk::openFolder (c.folder,
                                              [&launched] (const juce::StringArray& command)
                                              {
                                                  launched = command;
                                                  return true;
                                              });
        EXPECT_EQ (opened, c.address.isNotEmpty());
        EXPECT_EQ (launched, c.address.isEmpty() ? juce::StringArray() : juce::StringArray ("xdg-open", c.address));
        // What reaches the opener holds none of the characters a shell or a quoted argument acts on.
        for (const auto ch : c.address)
            EXPECT_FALSE (juce::String ("\"'`$\\ ()").containsChar (ch)) << c.address;
    }
    root.deleteRecursively();
}

#if JUCE_LINUX
TEST (Opener, TheLauncherPassesOneArgumentAndNoShell)
{
    // A stand-in opener on the PATH that records its arguments.
    const auto folder = juce::File::createTempFile ("opener");
    ASSERT_TRUE (folder.createDirectory());
    const auto record = folder.getChildFile ("arguments");
    const auto marker = folder.getChildFile ("marker");
    const auto fake = folder.getChildFile ("xdg-open");
    // The script writes the number of its arguments and then the first one, each on its own line.
    ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record.getFullPathName() + "'\n",
                                       false, false, "\n"));
    ASSERT_TRUE (fake.setExecutePermission (true));
    // Kept so that the PATH can be restored once the script has run.
    const juce::String path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (folder.getFullPathName() + ":" + path).toRawUTF8(), 1);

    // Past the check, the launcher alone: what a shell would run stays text.
    const juce::String hostile = "https://x/$(touch " + marker.getFullPathName() + ")`touch " +
                                 marker.getFullPathName() + "`\"; touch " + marker.getFullPathName();
    // Called directly because openAddress would refuse this text.
    EXPECT_TRUE (vosk::launchDetached ({ "xdg-open", hostile }));
    // Waits up to 2 seconds, 200 times 10 ms, for the other process.
    for (int i = 0; i < 200 && !record.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    // The shell creates the file before printf fills it, so existence alone does not mean that the
    // text is there.
    juce::Thread::sleep (50);
    ::setenv ("PATH", path.toRawUTF8(), 1);

    // A count of 1 shows that the spaces, quotes and semicolon split nothing.
    EXPECT_EQ (record.loadFileAsString(), "1\n" + hostile + "\n");
    EXPECT_FALSE (marker.exists());
    folder.deleteRecursively();
}
#endif
