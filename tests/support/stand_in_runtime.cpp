// A stand-in for ONNX Runtime's library: the C interface's table with the calls a session's
// set-up makes, where one thread a run and an arena shared by the sessions are refused (as a
// runtime built without thread control would) and the session itself is never made. For the
// loader's tests of what it checks.

#include <cstdint>
#include <cstring>
#include <string>

#ifdef _WIN32
#define STAND_IN_EXPORT extern "C" __declspec(dllexport)
#else
#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

struct Status {
    std::string message;
};

void* refuse(const char* why) {
    return new Status{why};
}

const char* error_message(const void* status) {
    return static_cast<const Status*>(status)->message.c_str();
}
void release_status(void* status) {
    delete static_cast<Status*>(status);
}
int g_env = 0;
int g_options = 0;
void* create_env(int, const char*, void** env) {
    *env = &g_env;
    return nullptr;
}
void* no_problem_env(const void*) {
    return nullptr;
}
void* create_session_options(void** options) {
    *options = &g_options;
    return nullptr;
}
void* one_thread_refused(void*, int) {
    return refuse("thread control not built in");
}
void* options_taken(void*, int) {
    return nullptr;
}
void* option_taken(void*) {
    return nullptr;
}
void* no_session(const void*, const void*, std::size_t, const void*, void**) {
    return refuse("stand-in: no session");
}
void released(void*) {}
void* no_arena_config(const char* const*, const std::size_t*, std::size_t, void**) {
    return refuse("stand-in: no arena");
}

void* g_table[200];

const void* get_api(std::uint32_t) {
    g_table[2] = reinterpret_cast<void*>(&error_message);
    g_table[3] = reinterpret_cast<void*>(&create_env);
    g_table[6] = reinterpret_cast<void*>(&no_problem_env);
    g_table[8] = reinterpret_cast<void*>(&no_session);
    g_table[10] = reinterpret_cast<void*>(&create_session_options);
    g_table[17] = reinterpret_cast<void*>(&option_taken);
    g_table[19] = reinterpret_cast<void*>(&option_taken);
    g_table[23] = reinterpret_cast<void*>(&options_taken);
    g_table[24] = reinterpret_cast<void*>(&one_thread_refused);
    g_table[25] = reinterpret_cast<void*>(&options_taken);
    g_table[92] = reinterpret_cast<void*>(&released);
    g_table[93] = reinterpret_cast<void*>(&release_status);
    g_table[100] = reinterpret_cast<void*>(&released);
    g_table[164] = reinterpret_cast<void*>(&no_arena_config);
    return g_table;
}

const char* version() {
    return "stand-in";
}

struct ApiBase {
    const void* (*GetApi)(std::uint32_t);
    const char* (*GetVersionString)();
};

const ApiBase g_base{&get_api, &version};

}  // namespace

STAND_IN_EXPORT const ApiBase* OrtGetApiBase() {
    return &g_base;
}
