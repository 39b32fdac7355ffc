#pragma once

// Points HOME and the XDG folders at a fresh temporary folder for as long as
// it lives, so tests never touch the real user's files.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

class TempHome
{
public:
    TempHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "solvar-test-home-XXXXXX").string();
        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot make a temporary home folder");
        root = pattern;
        for (const char* sub : { ".config", ".local/share", ".cache", "Music", "tmp" })
            std::filesystem::create_directories (root / sub);
        ::setenv ("HOME", root.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (root / ".local/share").c_str(), 1);
        ::setenv ("XDG_CACHE_HOME", (root / ".cache").c_str(), 1);
        ::setenv ("XDG_MUSIC_DIR", (root / "Music").c_str(), 1);
        ::setenv ("TMPDIR", (root / "tmp").c_str(), 1);

        // An update check that ran just now: no plug-in loaded by a test reaches for the network.
        const auto settings = root / ".config" / "SOLVAR grain stretch";
        std::filesystem::create_directories (settings);
        const auto now =
            std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch())
                .count();
        std::ofstream (settings / "settings.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                                  << "<VoskSettings lastUpdateCheck=\"" << now << "\"/>\r\n";
    }

    ~TempHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all (root, ignored);
    }

    TempHome (const TempHome&) = delete;
    TempHome& operator= (const TempHome&) = delete;

    std::filesystem::path root;
};
