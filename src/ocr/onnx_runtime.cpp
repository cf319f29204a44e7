/*
 * Loads a model from its bytes into a runtime session and runs it on one float tensor at a time,
 * with every runtime call going through the function table that load_runtime hands out. Loading
 * and running are chains of calls that carry the first failure in `problem`: later steps are
 * skipped while it is set, and what was already made is released at the end. A stop and the
 * sessions under it share a list of run options behind one mutex: a load adds its entry, the
 * session's destructor takes it out, and stopping or resetting walks the list.
 */
#include "ocr/onnx_runtime.h"

#include "ocr/onnx_api.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace kestrune {

using namespace ort;

// The mutex guards both fields. The list only borrows its run options: each session owns its own
// and takes the entry out before releasing them, so an entry seen under the lock is still alive.
struct RunStop::State {
    mutable std::mutex mutex;
    // Kept beside the options' own flags so that a model loaded after a stop can be given it too.
    bool stopped = false;
    // The run options of the models that share this stop, each with its runtime's table.
    std::vector<std::pair<const Api*, OrtRunOptions*>> options;

    // The caller holds the mutex, which is not recursive, so it is not locked here. `slot` must be
    // an entry that takes run options and nothing else. A refusal is logged and the walk goes on
    // to the next model.
    void set_all(Slot slot) {
        for (const auto& [api, run_options] : options) {
            const QString why =
                api->take_error(api->at<Status(ORT_CALL*)(OrtRunOptions*)>(slot)(run_options));
            // A refused stop leaves the run in progress to end on its own: Esc and the time
            // limit then wait for it.
            if (!why.isEmpty())
                qWarning("kestrune: the models' runtime refused to %s a run (%s)",
                         slot == RunOptionsSetTerminate ? "stop" : "let go on", qPrintable(why));
        }
    }
};

RunStop::RunStop() : m_state(std::make_unique<State>()) {}

// Defined here, where State is a complete type: the header only declares it, and unique_ptr needs
// the whole type to delete it.
RunStop::~RunStop() = default;

// The flag and the options change under one lock. A model being loaded meanwhile is either in the
// list already and reached here, or registers afterwards and finds the flag set.
void RunStop::stop() {
    const std::lock_guard lock(m_state->mutex);
    m_state->stopped = true;
    // The runtime lets another thread end the runs that use these options.
    m_state->set_all(RunOptionsSetTerminate);
}

// The runtime's terminate mark stays on the options until it is unset; without this, later runs
// that use them would go on failing.
void RunStop::reset() {
    const std::lock_guard lock(m_state->mutex);
    m_state->stopped = false;
    m_state->set_all(RunOptionsUnsetTerminate);
}

bool RunStop::stopped() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->stopped;
}

// Owns its handles except `runtime`, which lives as long as the process. Each stays null until
// made, so the destructor can also clean up after a load that failed halfway.
struct OnnxModel::Session {
    const Runtime* runtime = nullptr;
    OrtSession* session = nullptr;
    OrtMemoryInfo* memory = nullptr;
    QByteArray input_name;
    QByteArray output_name;
    std::shared_ptr<RunStop> stop;
    // Null when the model was loaded without a stop; the runtime then runs with its defaults.
    OrtRunOptions* run_options = nullptr;
    // For a run after which the arena gives back what no run holds.
    OrtRunOptions* releasing_options = nullptr;

    const Api& api() const { return *runtime->api; }

    ~Session() {
        if (run_options != nullptr) {
            // `stop` is set only once the options are in its list. The entry has to go before the
            // options are released, or a stop from another thread would follow a dangling pointer.
            if (stop) {
                const std::lock_guard lock(stop->m_state->mutex);
                auto& all = stop->m_state->options;
                all.erase(std::remove(all.begin(), all.end(), std::pair{runtime->api, run_options}),
                          all.end());
            }
            api().at<void(ORT_CALL*)(OrtRunOptions*)>(ReleaseRunOptions)(run_options);
        }
        if (releasing_options != nullptr)
            api().at<void(ORT_CALL*)(OrtRunOptions*)>(ReleaseRunOptions)(releasing_options);
        if (memory != nullptr)
            api().at<void(ORT_CALL*)(OrtMemoryInfo*)>(ReleaseMemoryInfo)(memory);
        if (session != nullptr)
            api().at<void(ORT_CALL*)(OrtSession*)>(ReleaseSession)(session);
    }
};

OnnxModel::~OnnxModel() = default;

// This really loads the runtime, which then stays loaded. A failure is kept as well: asking again
// for the same path gives the same reason without another try.
bool OnnxModel::runtime_usable(const QString& runtime_path, QString* error) {
    return load_runtime(runtime_path, error) != nullptr;
}

std::unique_ptr<OnnxModel> OnnxModel::load(const QString& runtime_path, const QByteArray& model,
                                           QString* error, std::shared_ptr<RunStop> stop,
                                           int threads) {
    const Runtime* rt = load_runtime(runtime_path, error);
    if (rt == nullptr)
        return nullptr;
    const Api& api = *rt->api;

    auto session = std::make_unique<Session>();
    session->runtime = rt;
    OrtSessionOptions* options = nullptr;
    QString problem = api.take_error(
        api.at<Status(ORT_CALL*)(OrtSessionOptions**)>(CreateSessionOptions)(&options));
    // The settings in this block are optional: a refusal does not fail the load. A thread count
    // below 1 becomes 1, since the runtime takes 0 as leave to choose for itself.
    if (problem.isEmpty()) {
        // The reader runs on a line per core at once, one thread a run; the finder's runs
        // come first and alone, on a few. A runtime that refuses starts a pool of threads as
        // large as the machine for every model: it still reads, but whoever looks at the
        // diagnostics learns why it is slow.
        if (const QString why = api.take_error(api.at<Status(ORT_CALL*)(OrtSessionOptions*, int)>(
                SetIntraOpNumThreads)(options, std::max(1, threads)));
            !why.isEmpty())
            qWarning(
                "kestrune: the models' runtime refused one thread a run (%s): every reading "
                "thread may start threads of its own",
                qPrintable(why));
        // The answer is dropped, here and for the settings below, but it still passes through
        // take_error, which releases the status.
        api.take_error(
            api.at<Status(ORT_CALL*)(OrtSessionOptions*, int)>(SetInterOpNumThreads)(options, 1));
        api.take_error(api.at<Status(ORT_CALL*)(OrtSessionOptions*, int)>(
            SetSessionGraphOptimizationLevel)(options, kOptimiseAll));
        // The arena stays: without it every run's buffers are fresh pages from the system,
        // and faulting them in took half the time of a recognition. What it grows to for a
        // whole screen (hundreds of megabytes) goes back after each recognition through a run
        // with `releasing_options`. A memory pattern is only of use for inputs of one shape.
        api.take_error(api.at<Status(ORT_CALL*)(OrtSessionOptions*)>(DisableMemPattern)(options));
        // A registered arena is used only by sessions that ask for it. If this entry is refused,
        // the session keeps an arena of its own.
        if (rt->shared_arena) {  // the environment's one arena (share_one_arena)
            api.take_error(api.at<Status(ORT_CALL*)(OrtSessionOptions*, const char*, const char*)>(
                AddSessionConfigEntry)(options, "session.use_env_allocators", "1"));
        }
        problem = api.take_error(
            api.at<Status(ORT_CALL*)(const OrtEnv*, const void*, size_t, const OrtSessionOptions*,
                                     OrtSession**)>(CreateSessionFromArray)(
                rt->env, model.constData(), size_t(model.size()), options, &session->session));
        // Released whether or not the session was made; the session does not need the options
        // afterwards.
        api.at<void(ORT_CALL*)(OrtSessionOptions*)>(ReleaseSessionOptions)(options);
    }
    if (problem.isEmpty()) {
        problem = api.take_error(api.at<Status(ORT_CALL*)(int, int, OrtMemoryInfo**)>(
            CreateCpuMemoryInfo)(kArenaAllocator, kMemTypeDefault, &session->memory));
    }
    // The runtime's own default allocator, which is not ours to release. The names below are
    // allocated from it and must go back to it.
    OrtAllocator* allocator = nullptr;
    if (problem.isEmpty()) {
        problem = api.take_error(
            api.at<Status(ORT_CALL*)(OrtAllocator**)>(GetAllocatorWithDefaultOptions)(&allocator));
    }
    // Asks for the name at index 0, so it must come after the counts have been checked. The name
    // is copied before its memory is given back.
    const auto name_of = [&](Slot slot, QByteArray* out) {
        if (!problem.isEmpty())
            return;
        char* name = nullptr;
        problem = api.take_error(
            api.at<Status(ORT_CALL*)(const OrtSession*, size_t, OrtAllocator*, char**)>(slot)(
                session->session, 0, allocator, &name));
        if (name != nullptr) {
            *out = QByteArray(name);
            api.take_error(
                api.at<Status(ORT_CALL*)(OrtAllocator*, void*)>(AllocatorFree)(allocator, name));
        }
    };
    // The program feeds one picture and reads one result: a model with more is another model.
    const auto count_of = [&](Slot slot) {
        // Stays 0 after a failure, which is why the check below looks at `problem` first:
        // otherwise the real reason would be replaced by a complaint about 0 inputs.
        size_t count = 0;
        if (problem.isEmpty()) {
            problem = api.take_error(api.at<Status(ORT_CALL*)(const OrtSession*, size_t*)>(slot)(
                session->session, &count));
        }
        return count;
    };
    const size_t inputs = count_of(SessionGetInputCount);
    const size_t outputs = count_of(SessionGetOutputCount);
    if (problem.isEmpty() && (inputs != 1 || outputs != 1)) {
        problem = QStringLiteral("the model has %1 inputs and %2 outputs, not one of each")
                      .arg(inputs)
                      .arg(outputs);
    }
    name_of(SessionGetInputName, &session->input_name);
    name_of(SessionGetOutputName, &session->output_name);
    // Made for every model and never put in the stop's list, so a stop does not reach the runs
    // that use them.
    if (problem.isEmpty()) {
        problem = api.take_error(api.at<Status(ORT_CALL*)(OrtRunOptions**)>(CreateRunOptions)(
            &session->releasing_options));
    }
    if (problem.isEmpty()) {
        problem = api.take_error(
            api.at<Status(ORT_CALL*)(OrtRunOptions*, const char*, const char*)>(AddRunConfigEntry)(
                session->releasing_options, "memory.enable_memory_arena_shrinkage", "cpu:0"));
    }
    if (problem.isEmpty() && stop) {
        problem = api.take_error(
            api.at<Status(ORT_CALL*)(OrtRunOptions**)>(CreateRunOptions)(&session->run_options));
        if (problem.isEmpty()) {
            // Reading the flag and joining the list are one step under the lock; a stop falling
            // between them would miss this model.
            const std::lock_guard lock(stop->m_state->mutex);
            if (stop->m_state->stopped) {
                api.take_error(api.at<Status(ORT_CALL*)(OrtRunOptions*)>(RunOptionsSetTerminate)(
                    session->run_options));
            }
            stop->m_state->options.emplace_back(rt->api, session->run_options);
            // Moving the pointer keeps the state, and the mutex locked here, alive in the session.
            // It comes after the entry is added because the destructor takes a set `stop` to mean
            // a registered one.
            session->stop = std::move(stop);
        }
    }
    if (!problem.isEmpty()) {
        *error = problem;
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<OnnxModel> loaded(new OnnxModel);
    loaded->m_session = std::move(session);
    return loaded;
}

// Handles made here are local to the call, so runs on several threads share only the session and
// its options. Read `output` only after true: its shape is written before the values are fetched.
bool OnnxModel::run(const Tensor& input, Tensor* output, QString* error, RunMemory memory) {
    const Api& api = m_session->api();
    const bool releasing = memory == RunMemory::GiveBack;
    // A releasing run goes ahead even while stopped, so memory can still be returned then. A stop
    // that arrives after this check acts through the run options instead.
    if (!releasing && m_session->stop && m_session->stop->stopped()) {
        *error = QStringLiteral("stopped");
        return false;
    }
    // The tensor wraps the caller's floats without copying them, so `input` must stay unchanged
    // until the run ends. The size is in bytes: a shape of 1, 3, 48, 192 has 27648 floats, or
    // 110592 bytes.
    OrtValue* in = nullptr;
    QString problem = api.take_error(
        api.at<Status(ORT_CALL*)(const OrtMemoryInfo*, void*, size_t, const int64_t*, size_t, int,
                                 OrtValue**)>(CreateTensorWithDataAsOrtValue)(
            m_session->memory, const_cast<float*>(input.data.data()),
            input.data.size() * sizeof(float), input.shape.data(), input.shape.size(),
            kElementFloat, &in));
    // Left null so that the runtime allocates the result itself, as its shape is not known
    // beforehand.
    OrtValue* out = nullptr;
    if (problem.isEmpty()) {
        const char* in_name = m_session->input_name.constData();
        const char* out_name = m_session->output_name.constData();
        problem =
            api.take_error(api.at<Status(ORT_CALL*)(OrtSession*, const void*, const char* const*,
                                                    const OrtValue* const*, size_t,
                                                    const char* const*, size_t, OrtValue**)>(Run)(
                m_session->session,
                releasing ? m_session->releasing_options : m_session->run_options, &in_name, &in, 1,
                &out_name, 1, &out));
    }
    OrtTensorTypeAndShapeInfo* info = nullptr;
    if (problem.isEmpty()) {
        problem =
            api.take_error(api.at<Status(ORT_CALL*)(const OrtValue*, OrtTensorTypeAndShapeInfo**)>(
                GetTensorTypeAndShape)(out, &info));
    }
    int element = 0;
    if (problem.isEmpty()) {
        problem = api.take_error(api.at<Status(ORT_CALL*)(const OrtTensorTypeAndShapeInfo*, int*)>(
            GetTensorElementType)(info, &element));
    }
    // The values are read as floats: any other type would be read past its end.
    if (problem.isEmpty() && element != kElementFloat) {
        problem =
            QStringLiteral("the model's output holds elements of type %1, not floats").arg(element);
    }
    // The rank is asked first because the caller supplies the array for the dimensions: a result
    // of shape 1, 2 has rank 2 and needs two places.
    size_t rank = 0;
    if (problem.isEmpty()) {
        problem =
            api.take_error(api.at<Status(ORT_CALL*)(const OrtTensorTypeAndShapeInfo*, size_t*)>(
                GetDimensionsCount)(info, &rank));
    }
    if (problem.isEmpty()) {
        output->shape.assign(rank, 0);
        problem = api.take_error(
            api.at<Status(ORT_CALL*)(const OrtTensorTypeAndShapeInfo*, int64_t*, size_t)>(
                GetDimensions)(info, output->shape.data(), rank));
    }
    // Points into the memory of `out`, so the values are copied before `out` is released.
    void* data = nullptr;
    if (problem.isEmpty()) {
        problem = api.take_error(
            api.at<Status(ORT_CALL*)(OrtValue*, void**)>(GetTensorMutableData)(out, &data));
    }
    if (problem.isEmpty()) {
        // The product of the dimensions: 1, 2 gives 2 values, an empty shape gives 1, and a zero
        // or negative dimension gives none.
        size_t count = 1;
        for (const int64_t d : output->shape)
            count *= size_t(std::max<int64_t>(d, 0));
        const auto* values = static_cast<const float*>(data);
        output->data.assign(values, values + count);
    }
    // Reached after success and failure alike; a handle is null when its step was never reached.
    if (info != nullptr)
        api.at<void(ORT_CALL*)(OrtTensorTypeAndShapeInfo*)>(ReleaseTensorTypeAndShapeInfo)(info);
    if (out != nullptr)
        api.at<void(ORT_CALL*)(OrtValue*)>(ReleaseValue)(out);
    if (in != nullptr)
        api.at<void(ORT_CALL*)(OrtValue*)>(ReleaseValue)(in);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    return true;
}

}  // namespace kestrune
