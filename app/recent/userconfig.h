#ifndef VEZ_APP_RECENT_USERCONFIG_H
#define VEZ_APP_RECENT_USERCONFIG_H

#include <wx/string.h>

class wxConfigBase;

// The user's configuration of the window, kept between runs. Unless a configuration has
// been set already, it is the file "vezarazoz/vezarazoz.conf" in the desktop's
// configuration folder ($XDG_CONFIG_HOME, or ~/.config).
wxConfigBase* UserConfig();
wxString UserConfigPath();

#endif
