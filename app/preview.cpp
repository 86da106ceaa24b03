// The preview command. Until external viewers are wired in, choosing it does nothing.
#include "app/vezarazoz.h"

void VEZarazozFrame::onPreview(wxCommandEvent& event)
{
    (void)event;
}
