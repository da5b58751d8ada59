// A DLL named like a system one (DECOY_NAME: winmm, imm32, uxtheme, ole32, rpcrt4, combase) to place
// beside tuscabi.exe: when any process loads it, it creates the file $DECOY_MARKER.NAME. It exports
// nothing; its only purpose is to show that it was loaded.
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int DllMain(void*, unsigned long reason, void*) {
    const char* marker = std::getenv("DECOY_MARKER");
    if (reason == 1 && marker) {  // DLL_PROCESS_ATTACH
        if (std::FILE* f = std::fopen((std::string(marker) + "." DECOY_NAME).c_str(), "w")) std::fclose(f);
    }
    return 1;
}
