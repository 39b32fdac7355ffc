#include "PresetStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace presets
{
namespace
{
constexpr juce::int64 maxFileBytes = 64 * 1024;
const char* const folderName = "SOLVAR grain stretch";

juce::String reason (int error)
{
    return juce::String (std::strerror (error)).toLowerCase();
}

juce::String quoted (const juce::String& name)
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + name +
           juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d"));
}

Outcome failed (const juce::String& message)
{
    return { false, message, {} };
}

// The folder, made when missing; an empty message when it can be written.
juce::String prepareFolder (const juce::File& folder)
{
    // Another instance may make it at the same moment: that one's folder serves.
    if (!folder.isDirectory() && !folder.createDirectory() && !folder.isDirectory())
        return "Cannot make the presets folder " + folder.getFullPathName() + ". Nothing was changed.";
    return {};
}

// Writes text into a new hidden file in folder, on the disk before it
// returns, and returns the file; or an empty File and the reason in message.
juce::File writeHidden (const juce::File& folder, const juce::String& text, juce::String& message)
{
    // A name made with O_EXCL: two instances saving at once never share the file.
    constexpr int suffixLength = 4; // ".tmp"
    auto path = (folder.getFullPathName() + "/.saving-XXXXXX.tmp").toStdString();
    const int fd = ::mkstemps (path.data(), suffixLength);
    const auto cannot = "Cannot write in the presets folder " + folder.getFullPathName();
    if (fd < 0)
    {
        message = cannot + " (" + reason (errno) + "). Nothing was changed.";
        return {};
    }
    // Readable as other files the user makes are (mkstemps gives the owner alone).
    ::fchmod (fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    const auto utf8 = text.toStdString();
    size_t done = 0;
    while (done < utf8.size())
    {
        const auto n = ::write (fd, utf8.data() + done, utf8.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t> (n);
    }
    // On the disk before it is moved into place, so a crash leaves the old file or the new one.
    const bool written = done == utf8.size() && ::fsync (fd) == 0;
    const int error = errno;
    ::close (fd);
    if (!written)
    {
        ::unlink (path.c_str());
        message = cannot + " (" + (error == ENOSPC ? juce::String ("the disk is full") : reason (error)) +
                  "). Nothing was changed.";
        return {};
    }
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}
} // namespace

juce::File userFolder()
{
    // As the XDG base directories have it: a relative XDG_DATA_HOME is ignored.
    const char* data = std::getenv ("XDG_DATA_HOME");
    juce::File base;
    if (data != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (data)))
        base = juce::File (juce::String::fromUTF8 (data));
    else
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile (folderName);
}

juce::File presetFile (const juce::String& cleanedName, const juce::File& folder)
{
    return folder.getChildFile (cleanedName + fileSuffix);
}

namespace
{
// The file of a listed preset's name, or nothing when the name would reach
// outside the folder (a separator, "..") or is not a preset's at all.
std::optional<juce::File> listedFile (const juce::String& name, const juce::File& folder)
{
    if (name.isEmpty() || name.containsAnyOf ("/\\") || name.startsWithChar ('.'))
        return std::nullopt;
    const auto file = presetFile (name, folder);
    if (file.getParentDirectory() != folder)
        return std::nullopt;
    return file;
}
} // namespace

Read readPresetFile (const juce::File& file)
{
    Read read;
    if (!file.existsAsFile())
    {
        read.problem = "no such file";
        return read;
    }
    // Only a plain file (or a link to one): reading a pipe or a device could
    // wait for ever or never end.
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode))
    {
        read.problem = "not a plain file";
        return read;
    }
    if (file.getSize() > maxFileBytes)
    {
        read.problem = "too large for a preset";
        return read;
    }
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes))
    {
        read.problem = "cannot be read";
        return read;
    }
    // Some editors put a byte order mark at the head of UTF-8 text.
    const auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        size -= 3;
    }
    if (!juce::CharPointer_UTF8::isValidString (text, static_cast<int> (size)))
    {
        read.problem = "not text";
        return read;
    }
    return fromText (juce::String::fromUTF8 (text, static_cast<int> (size)));
}

std::vector<Entry> listUserPresets (const juce::File& folder)
{
    std::vector<Entry> entries;
    if (!folder.isDirectory())
        return entries;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileSuffix))
    {
        if (file.getFileName().startsWithChar ('.'))
            continue;
        Entry entry;
        entry.name = file.getFileNameWithoutExtension();
        entry.file = file;
        const auto read = readPresetFile (file);
        entry.readable = read.values.has_value();
        entry.problem = read.problem;
        if (read.values)
            entry.values = *read.values;
        entries.push_back (std::move (entry));
    }
    std::sort (entries.begin(), entries.end(),
               [] (const Entry& a, const Entry& b) { return a.name.compareNatural (b.name) < 0; });
    return entries;
}

Outcome savePreset (const juce::String& name, const Values& values, Existing existing, const juce::File& folder)
{
    const auto cleaned = cleanName (name);
    if (cleaned.isEmpty())
        return failed ("A preset needs a name with letters or digits in it.");
    if (auto problem = prepareFolder (folder); problem.isNotEmpty())
        return failed (problem);
    juce::String message;
    const auto hidden = writeHidden (folder, toText (values), message);
    if (hidden == juce::File())
        return failed (message);

    const auto target = presetFile (cleaned, folder);
    const auto from = hidden.getFullPathName().toStdString();
    const auto to = target.getFullPathName().toStdString();
    if (existing == Existing::overwrite)
    {
        const bool moved = std::rename (from.c_str(), to.c_str()) == 0;
        const int error = errno;
        if (!moved)
        {
            hidden.deleteFile();
            return failed ("Cannot save " + quoted (cleaned) + " (" + reason (error) + ").");
        }
        return { true, {}, cleaned };
    }
    // A link fails when the name exists, even when another instance made it
    // a moment ago: a new preset never replaces one.
    const bool linked = ::link (from.c_str(), to.c_str()) == 0;
    const int error = errno;
    hidden.deleteFile();
    if (!linked)
    {
        if (error == EEXIST)
            return failed ("A preset named " + quoted (cleaned) +
                           " already exists (perhaps saved a moment ago from another window). Choose another "
                           "name, or overwrite it.");
        return failed ("Cannot save " + quoted (cleaned) + " (" + reason (error) + ").");
    }
    return { true, {}, cleaned };
}

Outcome renamePreset (const juce::String& from, const juce::String& to, const juce::File& folder)
{
    const auto cleaned = cleanName (to);
    if (cleaned.isEmpty())
        return failed ("A preset needs a name with letters or digits in it.");
    const auto listed = listedFile (from, folder);
    if (!listed || !listed->existsAsFile())
        return failed ("The preset " + quoted (from) + " is no longer in the presets folder.");
    const auto source = *listed;
    const auto target = presetFile (cleaned, folder);
    if (target == source)
        return { true, {}, cleaned };
    const auto sourcePath = source.getFullPathName().toStdString();
    const auto targetPath = target.getFullPathName().toStdString();
    // Linked under the new name first, so at every moment one of the names holds the file.
    if (::link (sourcePath.c_str(), targetPath.c_str()) != 0)
    {
        const int error = errno;
        if (error == EEXIST)
            return failed ("A preset named " + quoted (cleaned) + " already exists. Choose another name.");
        return failed ("Cannot rename " + quoted (from) + " (" + reason (error) + ").");
    }
    if (::unlink (sourcePath.c_str()) != 0)
    {
        const int error = errno;
        ::unlink (targetPath.c_str());
        return failed ("Cannot rename " + quoted (from) + " (" + reason (error) + ").");
    }
    return { true, {}, cleaned };
}

Outcome deletePreset (const juce::String& name, const juce::File& folder)
{
    const auto listed = listedFile (name, folder);
    if (!listed || !listed->existsAsFile())
        return failed ("The preset " + quoted (name) + " is no longer in the presets folder.");
    const auto path = listed->getFullPathName().toStdString();
    if (::unlink (path.c_str()) != 0)
    {
        const int error = errno;
        return failed ("Cannot delete " + quoted (name) + " (" + reason (error) + ").");
    }
    return { true, {}, name };
}
} // namespace presets
