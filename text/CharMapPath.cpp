/*
 * Builds the map file's path once per object and applies that map to text in place. Counting and
 * sending hold separate objects, so each reads the setting at its own first use.
 */
#include "CharMapPath.h"

#include "ModuleDirectory.h"
#include "SMSCharMap.h"
#include "common/StringFunctions.h"

std::string CCharMapPath::Path() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bRead) {
        const std::string name =
            WideToMultiByte(GetSettingString(W("customize"), W("smscharmap")), 0);
        if (!name.empty())
            m_strPath = WideToMultiByte(GetModuleDirectoryString() + W("config/"), 0) + name;
        // Set for an empty name too, so a setting filled in later is not seen until ResetForTest.
        m_bRead = true;
    }
    return m_strPath;
}

void CCharMapPath::Apply(unsigned short* text, int length) {
    const std::string path = Path();
    if (path.empty()) return;
    CSMSCharMap map(path.c_str());
    map.MapChars(text, length);
}

void CCharMapPath::ResetForTest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRead = false;
    m_strPath.clear();
}

CCharMapPath& CountCharMapPath() {
    static CCharMapPath path;
    return path;
}

CCharMapPath& SendCharMapPath() {
    static CCharMapPath path;
    return path;
}
