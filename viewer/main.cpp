/*
 * Program entry: passes the arguments to tavscopeMain and returns its exit code.
 */
#include "TavscopeMain.h"

int main(int argc, char** argv)
{
    return tavscopeMain(argc, argv);
}
