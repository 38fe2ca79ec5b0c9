// Application preferences, read from a settings file on every call and never
// written. The file of an application is <id>.conf in the user's
// configuration folder ($XDG_CONFIG_HOME when set, else ~/.config);
// TESSAL_PREFERENCES_FILE, when set, names the one file used instead (for
// tests and for hosts that keep their settings elsewhere).
//
// The file holds "key = value" lines; blank lines and lines starting with
// '#' are skipped, spaces around key and value are dropped, and the last
// line of a key wins. A value that is a finite decimal number in full
// ("0.9", "1", "8.5e-1") reads back as a number, any other as a string.
#pragma once

#include <string>

#include "corefoundation/CFString.h"

namespace tessal {
namespace platform {

// The domain of the application that loaded the plug-in; its file is
// tessal.conf.
#define kCFPreferencesCurrentApplication CFSTR("kCFPreferencesCurrentApplication")

// The value of `key` in the domain, owned by the caller; null when the file
// or the key is absent or the domain is not a plain file name.
CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID);

// The file CFPreferencesCopyAppValue reads for `applicationID`; empty when
// there is none.
std::string PreferencesFilePath(CFStringRef applicationID);

} // namespace platform
} // namespace tessal
