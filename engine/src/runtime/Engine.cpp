#include "runtime/Engine.h"

#include "certs/CurrentCertificate.h"
#include "runtime/CertServices.h"
#include "runtime/Trace.h"
#include "runtime/XmlRuntime.h"

namespace notar2 {
namespace {
bool gStarted = false;
}  // namespace

void startEngine() {
    gStarted = true;
    setTraceEnabled(traceSwitchPresent());
    writeTrace("Initialise the XML system.\r\n");
    startXmlLibraries();
    loadCertServices();
}

void stopEngine() {
    if (!gStarted) {
        return;
    }
    gStarted = false;
    // The chosen certificate belongs to the certificate services: release it while they are
    // still loaded.
    clearCurrentCertificate();
    stopXmlLibraries();
    unloadCertServices();
}

}  // namespace notar2
