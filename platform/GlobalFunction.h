#pragma once
#include <atomic>

// Settings, directories and code-page conversion. With a NULL buffer each reading function
// returns the size it needs (in units, without the terminator); a read with that size
// delivers the whole value, and callers add one zeroed unit for the terminator.
//
// Settings live in an INI file: $SMS_PLUGIN_SETTINGS, else "settings.ini" in the user-data
// directory. The user-data directory is $SMS_PLUGIN_DATA_DIR, else
// $XDG_DATA_HOME/smsplugin/ (default ~/.local/share/smsplugin/); it is created when missing.
// On Windows: $SMS_PLUGIN_DATA_DIR, else %APPDATA%\smsplugin\; directories end in '\'.
class CGlobalFunction {
public:
    // Tests only: a full disk and other refusals for the rewrite that writes the settings
    // file in place (on Windows, while another handle holds it open; Linux always renames).
    // -1 (0 for the counts of refusals) turns each off.
    struct Faults {
        // The file may not grow beyond this many bytes or its length, whichever is more: a
        // longer length is refused, and a write stops there and fails. A cut gives its room
        // up for good, as on a full disk where another writer takes it at once.
        std::atomic<long> fileLimit{-1};
        // The next write into the file stops after this many bytes and fails; the fault
        // then turns itself off, so that later writes go through.
        std::atomic<long> writeFailsAfter{-1};
        // The write after the one that writeFailsAfter stopped (the one that puts the old
        // bytes back) stops after this many bytes and fails.
        std::atomic<long> writeBackFailsAfter{-1};
        // The next this many flushes of the file fail.
        std::atomic<int> flushFails{0};
        // The next this many attempts to delete the temporary file before the rewrite fail.
        std::atomic<int> deleteFails{0};
        // Counts the bytes the rewrite wrote into the file, new ones and old ones put back.
        std::atomic<long> bytesWritten{0};
    };
    static Faults& FaultConfig();

    // Writers in several processes (two hosts, say) are serialised by a lock file next to
    // the settings file, its name + ".lock", which stays; readers always see one whole
    // version of the file.
    //
    // The value of key in section; 0 when absent.
    static int GetSetting(const unsigned short* section, const unsigned short* key,
                          unsigned short* buffer, int size);
    // Writes the value and saves the file atomically: the new file is on the disk before it
    // replaces the old, and the file holds its old content or its new content in full. False,
    // with the file as it was, when it cannot be written, or for a line break in any argument
    // or a key that a read would not find again.
    static bool SetSetting(const unsigned short* section, const unsigned short* key,
                           const unsigned short* value);
    // The directory of the loaded plug-in library, ending in '/'.
    static int GetModuleDirectory(unsigned short* buffer, int size);
    // The user-data directory, ending in '/'. Never cut: a buffer too small for the whole
    // directory gets the empty text and 0.
    static int GetUserDataDirectory(unsigned short* buffer, int size);

    // Code page 0 (the system's) and 65001 are both UTF-8 here. A lone surrogate
    // converts to U+FFFD. With a NULL or zero-sized target the size needed is returned.
    // On Windows code page 0 is the system's ANSI code page, and other values are passed on.
    static int WideCharToMultiByte(const unsigned short* source, char* target, int size,
                                   int codePage);
    static int MultiByteToWideChar(const char* source, unsigned short* target, int size,
                                   int codePage);
};
