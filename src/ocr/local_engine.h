#pragma once

#include "ocr/engine.h"
#include "ocr/scripts.h"

#include <memory>

namespace kestrune {

// The engine that reads on the machine: the models where their runtime is found (in
// `models_dir`, or where the package put them when it is empty), which read screen text far
// better; otherwise Tesseract with `languages` (names joined with "+") from `tessdata_dir`
// (empty: the default folders). Nothing is loaded until the first recognition. A build made
// with the models that does not find them (a copied program, a broken install) reads with
// Tesseract too, and says so once, with the first text it reads. `writing` is the models'
// engine's for Chinese characters (see PpOcr).
std::unique_ptr<TextEngine> make_local_engine(const QString& languages, const QString& tessdata_dir,
                                              const QString& models_dir,
                                              LocalLanguage writing = LocalLanguage::Auto);

// The same, `models_expected` saying whether the build was made with the models.
std::unique_ptr<TextEngine> make_local_engine(const QString& languages, const QString& tessdata_dir,
                                              const QString& models_dir, bool models_expected,
                                              LocalLanguage writing = LocalLanguage::Auto);

}  // namespace kestrune
