// A library that says which copy of it was loaded: the one beside the library that imports
// it, or a stand-in in the working folder.
extern "C" __declspec(dllexport) const char* probe_where() {
    return PROBE_WHERE;
}
