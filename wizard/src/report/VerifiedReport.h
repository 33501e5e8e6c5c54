// The validation report of the last verification, kept for the status page's Report button.
#pragma once

#include <QJsonObject>

#include <string>

#include "engine/ReportRequest.h"

namespace notar2::wizard {

struct VerifiedReport {
    std::string json;    // as the engine gave it, which is what a saved JSON report holds
    QJsonObject parsed;  // the same, for the page and the tree
    ReportRequest request;
};

}  // namespace notar2::wizard
