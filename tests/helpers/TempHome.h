#pragma once

// Points HOME and the XDG folders at a fresh temporary folder for as long as
// it lives, so tests never touch the real user's files.
#include <cstdlib>
#include <filesystem>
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
        for (const char* sub : { ".config", ".local/share", ".cache", "Music" })
            std::filesystem::create_directories (root / sub);
        ::setenv ("HOME", root.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (root / ".local/share").c_str(), 1);
        ::setenv ("XDG_CACHE_HOME", (root / ".cache").c_str(), 1);
        ::setenv ("XDG_MUSIC_DIR", (root / "Music").c_str(), 1);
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
