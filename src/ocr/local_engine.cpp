#include "ocr/local_engine.h"

#include "ocr/pp_ocr.h"
#include "ocr/tesseract_engine.h"

#include <QFileInfo>

namespace kestrune {

std::unique_ptr<TextEngine> make_local_engine(const QString& languages, const QString& tessdata_dir,
                                              const QString& models_dir) {
    PpOcrFiles files = default_pp_ocr_files(models_dir);
    if (QFileInfo::exists(files.runtime))
        return std::make_unique<PpOcr>(std::move(files));
    return std::make_unique<TesseractEngine>(languages, tessdata_dir);
}

}  // namespace kestrune
