/*
 * Builds the configuration file's path and, unless a global configuration exists, makes a file
 * configuration there and sets it as the global one.
 */
#include "app/recent/userconfig.h"

#include "app/userfolders.h"

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>

wxString UserConfigPath()
{
    return wxString::FromUTF8(XdgFolder("XDG_CONFIG_HOME", ".config").c_str()) + "/vezarazoz/vezarazoz.conf";
}

wxConfigBase* UserConfig()
{
    // A configuration set already takes precedence over the file.
    if (wxConfigBase* config = wxConfigBase::Get(false))
        return config;
    wxString path = UserConfigPath();
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL);
    wxConfigBase* config = new wxFileConfig("vezarazoz", wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    wxConfigBase::Set(config);
    return config;
}
