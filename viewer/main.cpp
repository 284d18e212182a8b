#include <cstdio>

// The viewer's windows come later; until then the program only says so.
int main()
{
    std::puts("Tavscope: the viewer is not built yet.");
    return 0;
}
