#pragma once
// The character-map file that a user of the map applies, kept for the process: the name
// ("smscharmap" of section "customize") is read at the first call, and the path (module
// directory + "config/" + name, 8-bit) is built from it when the name is not empty.
#include <mutex>
#include <string>

class CCharMapPath {
public:
    CCharMapPath() = default;
    CCharMapPath(const CCharMapPath&) = delete;
    CCharMapPath& operator=(const CCharMapPath&) = delete;

    // The kept path; empty when the setting is empty. Safe on several threads at once.
    std::string Path();
    // Maps text[0..length-1] with the process's map when a path is set (loading the map
    // at the first construction in the process).
    void Apply(unsigned short* text, int length);

    // Test only: forget the kept name and path.
    void ResetForTest();

private:
    std::mutex m_mutex;
    bool m_bRead = false;
    std::string m_strPath;
};

// The part count's own kept name and path; the send path keeps another (SendCharMapPath).
CCharMapPath& CountCharMapPath();
CCharMapPath& SendCharMapPath();
