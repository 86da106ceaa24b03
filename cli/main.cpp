#include "cli/vesktool.h"

int main(int argc, char** argv)
{
    return VeskMain(argc, argv);
}
