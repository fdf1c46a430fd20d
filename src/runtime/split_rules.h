// The actions that split their deferred data: the name in their
// "ParseParameters failed in ..." line, their buffer and their field count.
#pragma once

#include <cstddef>

#include "runtime/text.h"

namespace kel {

struct SplitRule {
    const char16_t* logName;
    size_t dataChars;
    size_t fieldCount;
};

inline constexpr SplitRule kSplitCreateMirrorIni{u"kelCreateMirrorIniMsi", kDataChars, 11};
inline constexpr SplitRule kSplitSetDeleteDbFlag{u"kelSetDeleteDbFlagMsi", kDataChars, 5};
inline constexpr SplitRule kSplitSetPermissions{u"kelSetPermissionsMsi", 10240, 8};
inline constexpr SplitRule kSplitProcessResultFile{u"kelProcessResultFileMsi", kDataChars, 2};
inline constexpr SplitRule kSplitCreateSetupIni{u"kelCreateSetupIni", kDataChars, 9};
inline constexpr SplitRule kSplitUnpackMirror{u"kelUnpackMirrorMsi", 1040, 5};
inline constexpr SplitRule kSplitRollbackMirror{u"kelRollbackMirrorMsi", 1300, 5};
inline constexpr SplitRule kSplitCopyFile{u"kelCopyFile", kDataChars, 2};
inline constexpr SplitRule kSplitMoveFile{u"kelMoveFile", kDataChars, 2};
// kelCreateShortcutMsi reports under the name of its predecessor.
inline constexpr SplitRule kSplitCreateShortcut{u"kelCreateDesktopShortcutMsi", kDataChars, 2};
inline constexpr SplitRule kSplitInstallMonitorService{u"kelInstallMonitorServiceMsi", kDataChars, 2};
inline constexpr SplitRule kSplitInstallService{u"kelInstallServiceMsi", kDataChars, 12};
inline constexpr SplitRule kSplitInstallWebService{u"kelInstallWebServiceMsi", kDataChars, 2};

}  // namespace kel
