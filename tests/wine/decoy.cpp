// A winmm.dll to place beside tuscabi.exe: when any process loads it, it creates the file named by
// DECOY_MARKER. It exports nothing; its only purpose is to show that it was loaded.
#include <cstdio>
#include <cstdlib>

extern "C" int DllMain(void*, unsigned long reason, void*) {
    const char* marker = std::getenv("DECOY_MARKER");
    if (reason == 1 && marker) {  // DLL_PROCESS_ATTACH
        if (std::FILE* f = std::fopen(marker, "w")) std::fclose(f);
    }
    return 1;
}
