#include "runtime/XmlRuntime.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include <memory>

#include "dsig/AlgorithmHandlers.h"
#include "runtime/Trace.h"
#include "runtime/XPathModule.h"
#include "xml/SafeParser.h"

namespace notar2 {
namespace {

// How far start-up got, so that termination undoes exactly what was done.
enum class Stage { None, Xerces, Security };

Stage gStage = Stage::None;
// The shared parser, made safe for documents from outside.
SafeParser* gParser = nullptr;

void createSharedParser() { gParser = new SafeParser(); }

}  // namespace

bool startXmlLibraries() {
    bool complete = true;
    try {
        xercesc::XMLPlatformUtils::Initialize(xercesc::XMLUni::fgXercescDefaultLocale);
        gStage = Stage::Xerces;
        XSECPlatformUtils::Initialise();
        registerAlgorithmHandlers();
        gStage = Stage::Security;
    } catch (...) {
        writeTrace("Error during initialisation of Xerces.\r\n");
        complete = false;
    }
    // Without Xerces there can be no parser; requests then fail in their own library calls.
    if (gStage != Stage::None) {
        try {
            createSharedParser();
        } catch (...) {
            gParser = nullptr;
        }
    }
    return complete;
}

void stopXmlLibraries() {
    delete gParser;
    gParser = nullptr;
    // Xalan, when a request loaded it, runs on Xerces and goes first.
    unloadEngineXPathModule();
    // Each case falls through to undo the earlier stages as well.
    switch (gStage) {
        case Stage::Security:
            restoreAlgorithmHandlers();
            XSECPlatformUtils::Terminate();
            [[fallthrough]];
        case Stage::Xerces:
            xercesc::XMLPlatformUtils::Terminate();
            [[fallthrough]];
        case Stage::None:
            break;
    }
    gStage = Stage::None;
}

bool xercesStarted() { return gStage != Stage::None; }

xercesc::XercesDOMParser* sharedParser() {
    return gParser != nullptr ? &gParser->parser() : nullptr;
}

}  // namespace notar2
