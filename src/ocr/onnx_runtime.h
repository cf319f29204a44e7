#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace kestrune {

// A float tensor in row-major order.
struct Tensor {
    std::vector<int64_t> shape;
    std::vector<float> data;
};

// Stops the runs of the models that share it, from any thread: the run in progress ends
// within moments with an error, and so does every later one until it is reset.
class RunStop {
  public:
    RunStop();
    ~RunStop();
    RunStop(const RunStop&) = delete;
    RunStop& operator=(const RunStop&) = delete;

    void stop();
    void reset();
    bool stopped() const;

  private:
    friend class OnnxModel;
    struct State;
    std::unique_ptr<State> m_state;
};

// What a run leaves in the model's memory arena: Keep for the next run's buffers, GiveBack to
// return to the system everything no run in progress holds (a stop does not end such a run).
enum class RunMemory { Keep, GiveBack };

// One ONNX model run through the ONNX Runtime library, which is loaded at run time from
// beside the program (or the package's library folder): the program links nothing of it,
// so it builds with any compiler and runs without it until a model is needed. One input,
// one output; runs may come from several threads at once.
class OnnxModel {
  public:
    ~OnnxModel();
    OnnxModel(const OnnxModel&) = delete;
    OnnxModel& operator=(const OnnxModel&) = delete;

    // Loads the runtime (once per process) and the model from its bytes. Null, with the
    // reason in `error` (English, for the log and the message's details), when either cannot
    // be loaded: a missing library, a damaged model.
    // `stop`, when given, stops this model's runs. A run works on `threads` threads at most
    // (its own and a pool the model's runs share).
    static std::unique_ptr<OnnxModel> load(const QString& runtime_path, const QByteArray& model,
                                           QString* error, std::shared_ptr<RunStop> stop = {},
                                           int threads = 1);

    // Loads the runtime (once per process); false with the reason when it cannot be.
    static bool runtime_usable(const QString& runtime_path, QString* error);

    // Runs the model on `input`; false with the reason when the runtime refuses it or the
    // run was stopped.
    bool run(const Tensor& input, Tensor* output, QString* error,
             RunMemory memory = RunMemory::Keep);

  private:
    OnnxModel() = default;
    struct Session;
    std::unique_ptr<Session> m_session;
};

}  // namespace kestrune
