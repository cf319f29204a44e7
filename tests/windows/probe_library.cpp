// A library that imports probe_dependency.dll by name, as the models' runtime imports the
// Visual C++ runtime's DLLs.
extern "C" __declspec(dllimport) const char* probe_where();

extern "C" __declspec(dllexport) const char* probe_library_where() {
    return probe_where();
}
