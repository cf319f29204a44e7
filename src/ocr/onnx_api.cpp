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
