#pragma once

#include "ocr/engine.h"

#include <memory>

namespace kestrune {

// The engine that reads on the machine: the models where their runtime is found (in
// `models_dir`, or where the package put them when it is empty), which read screen text far
// better; otherwise Tesseract with `languages` (names joined with "+") from `tessdata_dir`
// (empty: the default folders). Nothing is loaded until the first recognition.
std::unique_ptr<TextEngine> make_local_engine(const QString& languages, const QString& tessdata_dir,
                                              const QString& models_dir);

}  // namespace kestrune
