/*
 * Turns an address or a folder into one argument for the desktop's opener and hands it to a
 * launcher, which callers can replace. Web and mail addresses pass a character check first; a
 * folder's path is percent-encoded instead. The default launcher starts a detached process on
 * Linux and BSD and uses the framework's own call elsewhere.
 */
#include "Opener.h"

#if JUCE_LINUX || JUCE_BSD
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <vector>

namespace vosk
{
bool isOpenableAddress (const juce::String& address)
{
    const bool https = address.startsWithIgnoreCase ("https://") && address.length() > 8;
    const bool mail = address.startsWithIgnoreCase ("mailto:") && address.length() > 7;
    if (!https && !mail)
        return false;
    for (const auto c : address)
    {
        if (c <= 0x20 || c >= 0x7f)
            return false;
        if (c == '"' || c == '\'' || c == '`' || c == '$' || c == '\\')
            return false;
    }
    return true;
}

bool launchDetached (const juce::StringArray& command)
{
    if (command.isEmpty())
        return false;
#if JUCE_LINUX || JUCE_BSD
    // Everything the child needs is made before the fork.
    std::vector<std::string> storage;
    for (const auto& part : command)
        storage.push_back (part.toStdString());
    // Pointers are taken once storage is full, as its growth would move the strings. execvp needs
    // the list to end with a null.
    std::vector<char*> argv;
    for (auto& part : storage)
        argv.push_back (part.data());
    argv.push_back (nullptr);

    // Fork twice, so the opener belongs to init and never lingers as a zombie
    // of the host, and the host never waits for a browser to start.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    // The children leave by _exit, so the host's exit handlers and buffered output do not run a
    // second time.
    if (child == 0)
    {
        if (::fork() == 0)
        {
            ::execvp (argv[0], argv.data());
            ::_exit (127);
        }
        ::_exit (0);
    }
    // Reaps the first child, which exits right after its own fork, so this wait is short.
    int status = 0;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
#else
    // Here the program name is ignored and the second element is opened.
    return command.size() >= 2 && juce::URL (command[1]).launchInDefaultBrowser();
#endif
}

bool openAddress (const juce::String& address, const Launcher& launcher)
{
    if (!isOpenableAddress (address))
        return false;
    return launcher ({ "xdg-open", address });
}

juce::String folderAddress (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    if (!juce::File::isAbsolutePath (path) || !folder.isDirectory())
        return {};
    juce::String address ("file://");
    const auto utf8 = path.toStdString();
    // Works on bytes, not characters: an e with an acute accent is C3 A9 in UTF-8 and becomes
    // %C3%A9.
    for (const auto byte : utf8)
    {
        const auto c = static_cast<unsigned char> (byte);
        if (juce::CharacterFunctions::isLetterOrDigit (static_cast<char> (c)) && c < 0x80)
            address << static_cast<char> (c);
        else if (c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
            address << static_cast<char> (c);
        else
            address << '%' << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 2).toUpperCase();
    }
    return address;
}

bool openFolder (const juce::File& folder, const Launcher& launcher)
{
    const auto address = folderAddress (folder);
    if (address.isEmpty())
        return false;
    return launcher ({ "xdg-open", address });
}
} // namespace vosk
