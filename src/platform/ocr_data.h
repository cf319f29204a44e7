#pragma once

#include <QString>
#include <QStringList>

namespace kestrune::platform {

// What the user can do about missing or damaged language data of the local engine, for
// `languages` (Tesseract names): the packages that bring them where the system has packages,
// the program's own reinstall where it ships them.
QString language_data_remedy(const QStringList& languages);

// What the user can do when the runtime of the recognition models cannot be loaded.
QString model_runtime_remedy();

}  // namespace kestrune::platform
