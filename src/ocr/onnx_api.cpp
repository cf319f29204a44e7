#include "ocr/onnx_api.h"

#include "platform/library_search.h"

#include <QFileInfo>

#include <map>
#include <mutex>

namespace kestrune::ort {

namespace {

std::mutex g_runtime_mutex;
// By path; in practice one.
std::map<QString, Runtime*> g_runtimes;

// One arena for every model of the environment, grown by what a run asks and no more: the
// finder runs before the reader, which then reuses what the finder's run let go, where each
// session's own arena kept its peak apart; and the arena's default growth, to the next power
// of two, left up to half of what it held unused. False where the runtime refuses (the
// sessions then keep arenas of their own).
bool share_one_arena(const Api& api, OrtEnv* env) {
    constexpr size_t kSameAsRequested = 1;
    const char* const keys[] = {"arena_extend_strategy"};
    const size_t values[] = {kSameAsRequested};
    OrtArenaCfg* config = nullptr;
    if (!api.take_error(
                api.at<Status(ORT_CALL*)(const char* const*, const size_t*, size_t, OrtArenaCfg**)>(
                    CreateArenaCfgV2)(keys, values, 1, &config))
             .isEmpty())
        return false;
    OrtMemoryInfo* memory = nullptr;
    QString why = api.take_error(api.at<Status(ORT_CALL*)(int, int, OrtMemoryInfo**)>(
        CreateCpuMemoryInfo)(kArenaAllocator, kMemTypeDefault, &memory));
    if (why.isEmpty()) {
        why = api.take_error(
            api.at<Status(ORT_CALL*)(OrtEnv*, const OrtMemoryInfo*, const OrtArenaCfg*)>(
                CreateAndRegisterAllocator)(env, memory, config));
        api.at<void(ORT_CALL*)(OrtMemoryInfo*)>(ReleaseMemoryInfo)(memory);
    }
    api.at<void(ORT_CALL*)(OrtArenaCfg*)>(ReleaseArenaCfg)(config);
    return why.isEmpty();
}

}  // namespace

const Runtime* load_runtime(const QString& path, QString* error) {
    std::lock_guard lock(g_runtime_mutex);
    Runtime*& loaded = g_runtimes[path];
    if (loaded == nullptr) {
        auto* made = new Runtime;
        made->library.setFileName(path);
        // The runtime's own imports (the Visual C++ runtime's DLLs) are taken from beside it and
        // from System32, never from the working folder.
        QString beside_error;
        const bool opened =
            platform::load_library_beside(path, &beside_error) && made->library.load();
        const auto get_base =
            opened ? reinterpret_cast<GetApiBaseFn>(made->library.resolve("OrtGetApiBase"))
                   : nullptr;
        const OrtApiBase* base = get_base != nullptr ? get_base() : nullptr;
        const void* table = base != nullptr ? base->GetApi(kApiVersion) : nullptr;
        if (!opened) {
            made->error =
                QStringLiteral("cannot load %1: %2")
                    .arg(QFileInfo(path).fileName(),
                         beside_error.isEmpty() ? made->library.errorString() : beside_error);
        } else if (get_base == nullptr) {
            made->error = QStringLiteral("%1 is no ONNX Runtime library (it has no OrtGetApiBase)")
                              .arg(QFileInfo(path).fileName());
        } else if (table == nullptr) {
            made->error = QStringLiteral("the runtime %1 is too old")
                              .arg(QString::fromUtf8(base->GetVersionString()));
        } else {
            made->api = new Api(table);
            const Status status = made->api->at<Status(ORT_CALL*)(int, const char*, OrtEnv**)>(
                CreateEnv)(kLoggingError, "kestrune", &made->env);
            made->error = made->api->take_error(status);
            if (made->error.isEmpty()) {
                made->api->take_error(made->api->at<Status(ORT_CALL*)(const OrtEnv*)>(
                    DisableTelemetryEvents)(made->env));
                made->shared_arena = share_one_arena(*made->api, made->env);
            }
        }
        loaded = made;
    }
    if (!loaded->error.isEmpty() || loaded->env == nullptr) {
        *error =
            loaded->error.isEmpty() ? QStringLiteral("the runtime did not start") : loaded->error;
        return nullptr;
    }
    return loaded;
}

}  // namespace kestrune::ort
