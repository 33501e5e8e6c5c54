// The files the wizard finds from where its program lies.
#pragma once

#include <QString>

namespace notar2::wizard {

struct MainFormFiles;

// The settings file and the help document, for the program at `programPath`.
MainFormFiles programFiles(const QString& programPath);

}  // namespace notar2::wizard
