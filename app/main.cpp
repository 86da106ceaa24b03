// The program's entry point; everything else lives in the vezapp library, which the
// window's tests link as well.
#include "app/vezarazoz.h"

int main(int argc, char** argv)
{
    wxApp::SetInstance(new VEZarazozApp);
    return wxEntry(argc, argv);
}
