#include "runtime/Engine.h"

#include "runtime/CertServices.h"
#include "runtime/Trace.h"
#include "runtime/XmlRuntime.h"

namespace notar2 {

void startEngine() {
    setTraceEnabled(traceSwitchPresent());
    writeTrace("Initialise the XML system.\r\n");
    startXmlLibraries();
    loadCertServices();
}

void stopEngine() {
    stopXmlLibraries();
    unloadCertServices();
}

}  // namespace notar2
