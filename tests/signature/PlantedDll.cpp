// Planted beside a test exe as wintrust.dll and crypt32.dll: it exports none of their
// functions, so a check that took it instead of the system's copy could not work.
extern "C" __declspec(dllexport) int PlantedMarker() {
    return 1;
}
