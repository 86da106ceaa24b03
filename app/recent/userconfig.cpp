#include "app/recent/userconfig.h"

#include <cstdlib>

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>

wxString UserConfigPath()
{
    wxString folder;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The desktop's rule: a relative XDG_CONFIG_HOME is ignored.
    if (xdg && xdg[0] == '/')
        folder = wxString::FromUTF8(xdg);
    else
        folder = wxFileName::GetHomeDir() + "/.config";
    return folder + "/vezarazoz/vezarazoz.conf";
}

wxConfigBase* UserConfig()
{
    if (wxConfigBase* config = wxConfigBase::Get(false))
        return config;
    wxString path = UserConfigPath();
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL);
    wxConfigBase* config = new wxFileConfig("vezarazoz", wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    wxConfigBase::Set(config);
    return config;
}
