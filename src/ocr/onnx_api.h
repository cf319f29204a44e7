#pragma once

// The part of ONNX Runtime's C interface the program uses, reached without its headers, and
// the loading of the library. For the runtime loader's own files only.

#include <QLibrary>
#include <QString>

#include <cstdint>

namespace kestrune::ort {

// The runtime's C interface is a table of function pointers whose order never changes
// between releases (new entries are only appended), which is what lets the program call a
// prebuilt library without its headers. Every slot used here is already in the table's
// first version.
struct OrtStatus;
struct OrtEnv;
struct OrtSession;
struct OrtSessionOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtAllocator;
struct OrtRunOptions;
struct OrtTensorTypeAndShapeInfo;
struct OrtArenaCfg;

#ifdef _WIN32
#define ORT_CALL __stdcall
#else
#define ORT_CALL
#endif

using Status = OrtStatus*;

struct OrtApiBase {
    const void*(ORT_CALL* GetApi)(uint32_t version);
    const char*(ORT_CALL* GetVersionString)();
};
using GetApiBaseFn = const OrtApiBase*(ORT_CALL*)();

enum Slot : int {
    GetErrorMessage = 2,
    CreateEnv = 3,
    DisableTelemetryEvents = 6,
    CreateSessionFromArray = 8,
    Run = 9,
    CreateSessionOptions = 10,
    DisableMemPattern = 17,
    DisableCpuMemArena = 19,
    SetSessionGraphOptimizationLevel = 23,
    SetIntraOpNumThreads = 24,
    SetInterOpNumThreads = 25,
    SessionGetInputCount = 30,
    SessionGetOutputCount = 31,
    SessionGetInputName = 36,
    SessionGetOutputName = 37,
    CreateRunOptions = 39,
    RunOptionsSetTerminate = 46,
    RunOptionsUnsetTerminate = 47,
    CreateTensorWithDataAsOrtValue = 49,
    GetTensorMutableData = 51,
    GetTensorElementType = 60,
    GetDimensionsCount = 61,
    GetDimensions = 62,
    GetTensorTypeAndShape = 65,
    CreateCpuMemoryInfo = 69,
    AllocatorFree = 76,
    GetAllocatorWithDefaultOptions = 78,
    ReleaseEnv = 92,
    ReleaseStatus = 93,
    ReleaseMemoryInfo = 94,
    ReleaseSession = 95,
    ReleaseValue = 96,
    ReleaseRunOptions = 97,
    ReleaseTensorTypeAndShapeInfo = 99,
    ReleaseSessionOptions = 100,
    AddSessionConfigEntry = 130,
    CreateAndRegisterAllocator = 144,
    ReleaseArenaCfg = 157,
    CreateArenaCfgV2 = 164,
    AddRunConfigEntry = 165,
};

// The table asked for. The slots above would be in any version 11 table (the last came with
// version 8); 11 (ONNX Runtime
// 1.11) is the oldest runtime the program accepts, as none older was tried with these
// models: an older one answers it with no table, and is refused as too old. The packages
// ship 1.17.3, and every later runtime still serves version 11.
inline constexpr uint32_t kApiVersion = 11;
inline constexpr int kLoggingError = 3;    // ORT_LOGGING_LEVEL_ERROR
inline constexpr int kOptimiseAll = 99;    // ORT_ENABLE_ALL
inline constexpr int kArenaAllocator = 1;  // OrtArenaAllocator
inline constexpr int kMemTypeDefault = 0;  // OrtMemTypeDefault
inline constexpr int kElementFloat = 1;    // ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT

class Api {
  public:
    explicit Api(const void* table) : m_slots(static_cast<void* const*>(table)) {}

    template <typename Fn>
    Fn at(Slot slot) const {
        return reinterpret_cast<Fn>(m_slots[slot]);
    }

    // The status's message, and the status released; empty for success.
    QString take_error(Status status) const {
        if (status == nullptr)
            return {};
        const char* message = at<const char*(ORT_CALL*)(const OrtStatus*)>(GetErrorMessage)(status);
        QString text = QString::fromUtf8(message != nullptr ? message : "unknown error");
        at<void(ORT_CALL*)(OrtStatus*)>(ReleaseStatus)(status);
        return text.isEmpty() ? QStringLiteral("unknown error") : text;
    }

  private:
    void* const* m_slots;
};

// The library and its environment: one per process, made on the first model and kept for
// the process's life (unloading a runtime that has started threads is not safe).
struct Runtime {
    QLibrary library;
    const Api* api = nullptr;
    OrtEnv* env = nullptr;
    QString error;
    // The models' sessions share one arena, registered with the environment: see
    // share_one_arena.
    bool shared_arena = false;
};

// The runtime at `path`, loaded on the first call and kept for the process's life; null, with
// the reason, when it cannot be loaded or started.
const Runtime* load_runtime(const QString& path, QString* error);

}  // namespace kestrune::ort
