// A program of the settings dialog's tests that never answers the options
// exchange: it starts, waits a while without setting the event and ends.

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Sleep(3000);
    return 0;
}
